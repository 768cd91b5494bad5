# Read by CTest once every case is listed. A parallel run starts the cases
# of highest COST first; CTest learns each case's time only from a run of its
# own (Testing/Temporary/CTestCostData.txt), so a fresh build's first run
# would start them in the order listed and leave these, the longest, to its
# last minute with the other cores idle beside them. Their seconds on an
# 8-core machine; a case renamed or gone is passed over.
set_tests_properties(SelfTestProgram.PassesInAFreshFolderAndAgainInTheSameOne PROPERTIES COST 57)
set_tests_properties(OutputLoss.ASavedDeviceIsNotCalledMissingWhenTheServerDidNotAnswer PROPERTIES COST 34)
set_tests_properties([=[Fixtures/SelfTestBrokenFixture.ReportsTheChecksItBreaks/Effect  # GetParam() = _thu/hieu ung/2 Vo tay.wav]=]
                     PROPERTIES COST 28)
set_tests_properties(PlayerStress.ThousandTracksAtRandomLeaveNoVoiceAndNoClipBehind PROPERTIES COST 27)
set_tests_properties(EndToEnd.ADataFolderThatHangsNeverHoldsTheWindow PROPERTIES COST 35)
set_tests_properties(QuitBound.AProgramWhoseMainThreadIsStuckEndsWithinTheBoundOfItsQuit PROPERTIES COST 22)
set_tests_properties(OutputLoss.PausesOnUnplugRetriesAndWaitsForP PROPERTIES COST 16)
set_tests_properties(SourceWatcherTest.ASlowCopyDeepInANewFolderIsReportedOnceAfterItsLastWrite PROPERTIES COST 12)
set_tests_properties(LostDisplay.TheRunEndsInOrderWithItsSaveAndTheResumeOffered PROPERTIES COST 13)
set_tests_properties(SourceWatcherTest.TenThousandFilesDroppedAtOnceAreEachReportedOnce
                     DeleteTest.ASecondDeleteCommitsTheFirstAndUndoesOnlyItself
                     SingleInstance.ALockThatCannotBeTakenOpensNoLibrary PROPERTIES COST 10)
set_tests_properties(FfmpegMissing.TheProgramKeepsRunningAndNamesTheLibrariesAtEveryStart PROPERTIES COST 9)
set_tests_properties(LibraryStoreCheck.ALogAKillLeftWithoutAFrameOpensWhereTheStartMayWrite PROPERTIES COST 7)
set_tests_properties(OutputLoss.QuitDuringAReopenKeepsTheLastEdits
                     SourceWatcherTest.RenamedInOnceWhilePartialNamesEmptyFilesAndOtherKindsAreIgnored
                     SingleInstance.ASecondProgramNeverOpensALibraryInUse PROPERTIES COST 7)
