// Scratch folders of the tests and benchmarks. A run keeps all of them under
// one root: $QUORLA_TEST_SCRATCH, or "quorla-tests" in the system temp folder.
// Each test process gets one folder there, and every scratch folder it asks
// for lives inside it. A process that ends normally removes its folder,
// unless a test of it failed: then the folder stays for a look, and its path
// is printed. Children started by a test share their parent's folder, so a
// killed child leaves nothing of its own behind.
#pragma once

#include <string>

namespace scratch {

// The process's folder, made at the first call.
const std::string& processDir();

// A fresh, empty folder inside processDir(); `tag` starts its name.
std::string make(const std::string& tag);

} // namespace scratch
