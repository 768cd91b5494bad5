#!/usr/bin/env python3
"""Checks that only the copy owner makes, renames or removes files in the
program's own folders ("Nhac da chep" and "Hieu ung").

Reads the program's sources (not tests/, bench/ or fuzz/) for the calls that
create, rename, link or remove a file and fails, listing the lines, on one in
a file that is not known below. Each known file says which files it writes:
none of them but library/OwnedFiles.cpp writes into those two folders. A new
place that makes or removes files is added here only once it is clear that
it never does so in them.

    python3 scripts/check_owned_folders.py [repository root]
"""

import os
import re
import sys

FOLDERS = ["engine", "library", "packages", "playback", "model", "manage", "app", "ui", "selftest", "program"]

OWNER = "library/OwnedFiles.cpp"

# The files that make, rename or remove files, and which files those are.
KNOWN = {
    OWNER: 'every file of "Nhac da chep" and "Hieu ung"',
    "library/FileUtil.h": "the helpers of FileUtil.cpp",
    "library/FileUtil.cpp": "a file written whole beside the target its caller names, and its leftovers",
    "library/InstanceLock.cpp": 'the lock file "kho_nhac.lock" in the data folder',
    "library/LibraryStore.cpp": 'a "kho_nhac.db", "-wal" or "-shm" that a failed open made itself',
    "library/RecordedTemporaries.h": "the helpers of RecordedTemporaries.cpp",
    "library/RecordedTemporaries.cpp": "a package export's temporary beside the target the operator chose, and its leftovers",
    "model/Settings.cpp": '"tuy_chinh.json" and its leftovers; the two folders themselves are made, never emptied',
    "packages/PackageWriter.cpp": "a package export, beside the target the operator chose",
    "packages/Playlist.h": "the maker of a package export's temporary, beside the target the operator chose",
    "packages/ZipWriter.cpp": "the package being written",
    "app/SingleInstance.cpp": "the data folder itself",
    "app/ModelStart.cpp": "the self-test's report",
    "selftest/SelfTestFolder.cpp": "the self-test's own data folder, marked as such, cleared before it opens a library",
    "selftest/SelfTestRun.cpp": "the self-test's report and fixtures",
    "selftest/SelfTestLaterSteps.cpp": "the self-test's fixtures",
    "selftest/ToneWav.cpp": "the self-test's fixtures",
}

# A file made, renamed, linked or removed; a file opened by name for
# writing. A write into a descriptor someone made is none of these.
OPERATIONS = re.compile(
    r"\b(unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlink|symlinkat|mkfifo|creat)\s*\("
    r"|(?<![\w:])::remove\s*\(|\bstd::remove\s*\(\s*[^,()]*\)"
    r"|\bO_CREAT\b|\bO_TMPFILE\b"
    r"|QFile::(remove|rename|copy|link)\b|\bremoveRecursively\b|\bQSaveFile\b"
    r"|\b(createNewFile|createFileAt|NewFile|writeAtomically|renameToFreeName|removeLeftoversBeside)\b"
    r"|\.open\(\s*QIODevice::(WriteOnly|ReadWrite|Append)"
)
SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")


def code_of(line):
    """The line without a // comment (a string holding // stays whole)."""
    out, quoted = [], False
    for i, ch in enumerate(line):
        if ch == '"' and (i == 0 or line[i - 1] != "\\"):
            quoted = not quoted
        if not quoted and line.startswith("//", i):
            break
        out.append(ch)
    return "".join(out)


def findings(root):
    found = []
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        code = code_of(line)
                        m = OPERATIONS.search(code)
                        if m:
                            found.append((rel, number, m.group(0), line.rstrip()))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = findings(root)
    unknown = [f for f in found if f[0] not in KNOWN]
    places = sorted({f[0] for f in found})
    print("Files that make, rename or remove files:")
    for rel in places:
        count = sum(1 for f in found if f[0] == rel)
        print(f"  {rel} ({count}): {KNOWN.get(rel, 'NOT KNOWN')}")
    if OWNER not in places:
        print(f"{OWNER} makes no file: the check reads the wrong tree")
        return 1
    if unknown:
        print("Files made, renamed or removed outside the places known not to touch the copy owner's folders:")
        for rel, number, what, line in unknown:
            print(f"  {rel}:{number}: {what}: {line.strip()}")
        return 1
    print('Only the copy owner makes or removes files in "Nhac da chep" and "Hieu ung".')
    return 0


if __name__ == "__main__":
    sys.exit(main())
