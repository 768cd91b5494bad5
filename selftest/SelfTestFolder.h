// The data folder the self-test runs in. The run imports, groups, assigns pads
// and changes settings for real, so it must only ever touch a library it made
// itself: never the operator's default one, never one someone else put in
// the folder named by "QUORLA_DATA".
#pragma once

#include <QString>

#include <optional>

// Before the model exists. Refuses (the operator's text) when "QUORLA_DATA" is
// unset or empty, or names a folder holding a library or settings that no
// earlier self-test made. Otherwise brings the folder back to the clean state
// of a first run (the library, settings and copied files of an earlier
// self-test are removed) and marks it as the self-test's own.
std::optional<QString> prepareSelfTestFolder();

// The refusal, printed and written to the report path when one is given.
void reportSelfTestRefusal(const QString& text);
