#!/usr/bin/env python3
"""The owned-folders check finds every way to write or remove a file, one
snippet per way, in a file it does not know; and lets pass what writes no
file by name.

    python3 scripts/check_owned_folders_test.py
"""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_owned_folders as check  # noqa: E402

# Each is the body of a function in app/Snippet.cpp, a file the check does not
# know; the line marked "here" is the one it must name.
CAUGHT = {
    "unlink": 'unlink(path); // here',
    "unlinkat": '::unlinkat(dfd, name, 0); // here',
    "rename": 'std::rename(a, b); // here',
    "renameat2": '::renameat2(d, a, d, b, RENAME_NOREPLACE); // here',
    "link": '::link(a, b); // here',
    "symlink": '::symlink(a, b); // here',
    "C's remove": '::remove(path); // here',
    "std::remove of a path": 'std::remove(path); // here',
    "remove without std::": 'if (remove(path) != 0) // here\n        return;',
    "open O_CREAT": 'int fd = ::open(p, O_CREAT | O_EXCL, 0600); // here',
    "open for writing by name": 'int fd = ::open(p, O_WRONLY); // here',
    "open truncating": 'int fd = ::open(p, O_RDONLY | O_TRUNC); // here',
    "O_TMPFILE": 'int fd = ::openat(d, ".", O_TMPFILE); // here',
    "truncate by name": '::truncate(path, 0); // here',
    "mkstemp": 'int fd = mkstemp(name); // here',
    "QFile::remove": 'QFile::remove(path); // here',
    "QFile::rename": 'QFile::rename(a, b); // here',
    "QFile::copy": 'QFile::copy(a, b); // here',
    "QFile::link": 'QFile::link(a, b); // here',
    "QFile::moveToTrash": 'QFile::moveToTrash(path); // here',
    "QFile::resize": 'QFile::resize(path, 0); // here',
    "a QFile's remove()": 'QFile f(path);\n    f.remove(); // here',
    "a QFile pointer's remove()": 'file->remove(); // here',
    "a QFile's copy()": 'QFile f(path);\n    f.copy(other); // here',
    "the second QFile of a declaration": 'QFile in(source), out(target);\n    out.copy(other); // here',
    "a temporary QFile's copy()": 'QFile(QDir(folder).filePath(name)).copy(other); // here',
    "a QFile's rename()": 'QFile f(path);\n    f.rename(other); // here',
    "a QFile's moveToTrash()": 'QFile f(path);\n    f.moveToTrash(); // here',
    "QDir's remove": 'QDir dir(folder);\n    dir.remove(name); // here',
    "a const QDir's remove": 'const QDir& dir = folders.front();\n    dir.remove(name); // here',
    "a temporary QDir's remove": 'QDir(folder).remove(name); // here',
    "QDir::remove by pointer": 'auto op = &QDir::remove; // here',
    "QDir's rename": 'QDir dir(folder);\n    dir.rename(a, b); // here',
    "removeRecursively": 'QDir(folder).removeRecursively(); // here',
    "QSaveFile": 'QSaveFile f(path); // here',
    "QTemporaryFile": 'QTemporaryFile f(folder + "/x"); // here',
    "QLockFile": 'QLockFile lock(path); // here',
    "QFile::open for writing": 'QFile f(path);\n    f.open(QIODevice::WriteOnly); // here',
    "QFile::open read and write": 'QFile f(path);\n    f.open(QIODevice::ReadOnly | QIODevice::ReadWrite); // here',
    "QFile::open appending": 'QFile f(path);\n    f.open(QFile::Append); // here',
    "QFile::open only new": 'QFile f(path);\n    f.open(QIODeviceBase::NewOnly); // here',
    "QFile::open over two lines":
        'QFile f(path);\n    f.open(QIODevice::ReadOnly |\n           QIODevice::WriteOnly); // here',
    "an open mode in a variable":
        'const QIODevice::OpenMode mode = QIODevice::WriteOnly; // here\n    QFile f(path);\n    f.open(mode);',
    "std::filesystem::remove": 'std::filesystem::remove(p); // here',
    "std::filesystem::remove_all": 'std::filesystem::remove_all(p); // here',
    "std::filesystem::copy_file": 'std::filesystem::copy_file(a, b); // here',
    "std::filesystem::rename": 'std::filesystem::rename(a, b); // here',
    "fs::remove through an alias": 'fs::remove(p); // here',
    "remove_all through using": 'remove_all(p); // here',
    "copy_file through using": 'copy_file(a, b); // here',
    "std::ofstream": 'std::ofstream out(path); // here',
    "std::fstream": 'std::fstream io(path); // here',
    "an ios mode": 'stream.open(path, std::ios::out); // here',
    "fopen w": 'FILE* f = fopen(path, "w"); // here',
    "fopen a": 'FILE* f = std::fopen(path, "ab"); // here',
    "fopen r+": 'FILE* f = fopen(path, "r+"); // here',
    "fopen with a mode in a variable": 'FILE* f = fopen(path, mode); // here',
    "fopen over two lines": 'FILE* f = fopen(path, // here\n                  "w");',
    "freopen": 'freopen(path, "w", stdout); // here',
    "avio_open2 for writing": 'avio_open2(&pb, url, AVIO_FLAG_WRITE, nullptr, &opts); // here',
    "avio_open2 through a table": 'ffmpeg().avio_open2(&pb, url, flags, nullptr, nullptr); // here',
    "avio_open for reading and writing": 'avio_open(&pb, url, AVIO_FLAG_READ_WRITE); // here',
    "an FFmpeg write flag in a variable": 'const int flags = AVIO_FLAG_WRITE; // here',
    "sqlite3_open": 'sqlite3_open(path, &db); // here',
    "the program's helpers": 'writeAtomically(bytes, target); // here',
}

# What writes no file by name: nothing here may be found.
PASSES = {
    "a QFile read": 'QFile f(path);\n    f.open(QIODevice::ReadOnly);',
    "a write into a descriptor":
        'QFile out;\n    out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);',
    "a descriptor's write mode over two lines":
        'QFile out;\n    out.open(made.file.fd(),\n             QIODevice::WriteOnly);',
    "a list's remove": 'list.remove(3);\n    hash.remove(key);\n    text.remove(0, 2);',
    "an image's copy": 'QImage part = image.copy(rect);',
    "a member function named remove": 'void remove(const QStringList& paths);\n    bool remove(int id) const;',
    "std::remove over a range": 'v.erase(std::remove(v.begin(), v.end(), x), v.end());',
    "ftruncate on a descriptor": '::ftruncate(fd, 0);',
    "a string's truncate": 'text.truncate(4);',
    "fopen to read": 'FILE* f = fopen(path, "rb");',
    "avio_open2 to read": 'avio_open2(&pb, url, AVIO_FLAG_READ, nullptr, nullptr);',
    "an open for reading": 'int fd = ::open(p, O_RDONLY | O_CLOEXEC);',
    "names in a comment":
        '// unlink(path); QFile::remove(path); fopen(p, "w"); std::ofstream o(p);\n    /* f.remove(); */',
    "names in a string": 'log(QStringLiteral("unlink(x) failed, QFile::remove(y), std::ofstream"));',
    "a QFileInfo": 'QFileInfo info(path);\n    info.refresh();',
    "a QDir listing": 'QDir dir(folder);\n    const QStringList names = dir.entryList();',
}

OWNER_TEXT = "void own()\n{\n    ::unlinkat(dfd, name, 0);\n}\n"


def run_check(snippet):
    """The check's exit code and output on a tree holding the owner and a
    file with the snippet; the number of the snippet's marked line."""
    with tempfile.TemporaryDirectory() as root:
        for rel, text in ((check.OWNER, OWNER_TEXT),
                          ("app/Snippet.cpp", "#include <cstdio>\n\nvoid f()\n{\n    " + snippet + "\n}\n")):
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(root, "app/Snippet.cpp"), encoding="utf-8") as f:
            marked = next((i + 1 for i, line in enumerate(f) if "// here" in line), None)
        out = io.StringIO()
        sys.argv = ["check_owned_folders.py", root]
        with contextlib.redirect_stdout(out):
            code = check.main()
        return code, out.getvalue(), marked


class OwnedFoldersCheck(unittest.TestCase):
    def test_every_way_to_write_or_remove_a_file_is_found(self):
        for what, snippet in CAUGHT.items():
            with self.subTest(what):
                code, out, marked = run_check(snippet)
                self.assertEqual(code, 1, out)
                self.assertIn(f"app/Snippet.cpp:{marked}:", out)

    def test_what_writes_no_file_by_name_passes(self):
        for what, snippet in PASSES.items():
            with self.subTest(what):
                code, out, _ = run_check(snippet)
                self.assertEqual(code, 0, out)
                self.assertIn("library/OwnedFiles.cpp (1)", out)

    def test_a_file_it_knows_passes_and_an_owner_without_files_fails(self):
        for owner, code, said in ((OWNER_TEXT, 0, "library/FileUtil.cpp (1)"), ("int x;\n", 1, "makes no file")):
            with tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, "library"))
                for rel, text in ((check.OWNER, owner), ("library/FileUtil.cpp", "void f() { unlink(p); }\n")):
                    with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                        f.write(text)
                sys.argv = ["check_owned_folders.py", root]
                with contextlib.redirect_stdout(io.StringIO()) as out:
                    self.assertEqual(check.main(), code, out.getvalue())
                self.assertIn(said, out.getvalue())

if __name__ == "__main__":
    unittest.main()
