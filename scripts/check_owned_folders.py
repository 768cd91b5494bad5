#!/usr/bin/env python3
"""Checks that only the copy owner makes, renames or removes files in the
program's own folders ("Nhac da chep" and "Hieu ung").

Reads the program's sources (not tests/, bench/ or fuzz/) for every way C,
C++, Qt and FFmpeg offer to create, write by name, rename, link, copy or
remove a file, and fails, listing the lines, on one in a file that is not
known below. Each known file says which files it writes: none of them but
library/OwnedFiles.cpp writes into those two folders. A new place that makes
or removes files is added here only once it is clear that it never does so
in them.

Comments and the insides of string literals are not read, a call may span
lines. A write into a descriptor someone made (QFile::open(fd, mode), the
f-functions on a descriptor) is none of these.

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
    "library/VideoSound.cpp": "a video's sound, into the open file the copy owner made (named by /proc/self/fd)",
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

# The forms found by their text alone: (what, pattern).
FORMS = [
    ("a POSIX call that makes, renames, links or removes a name",
     r"\b(unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlink|symlinkat|mkfifo|mknod|mknodat|creat)\s*\("),
    ("C's remove", r"(?<![\w:])::remove\s*\(|\bstd::remove\s*\(\s*[^,()]*\)"),
    ("an open that makes, truncates or writes a file by name", r"\bO_(CREAT|TMPFILE|TRUNC|WRONLY|RDWR|APPEND)\b"),
    ("a file truncated by name", r"(?<![\w.>])(?:::)?truncate(64)?\s*\("),
    ("a file made under a drawn name", r"\b(mkstemp|mkstemps|mkostemp|mkostemps|tmpfile|tmpnam|tempnam)\s*\("),
    ("QFile's static file operations", r"\bQFile::(remove|rename|copy|link|resize|moveToTrash)\b"),
    ("a QFile's own remove()", r"(\.|->)\s*remove\s*\(\s*\)"),
    ("QDir's remove", r"\bQDir::remove\b|\bQDir\s*\((?:[^;()]|\([^;()]*\))*\)\s*\.\s*remove\s*\("),
    ("a QFile's own copy()", r"\bQFile\s*\((?:[^;()]|\([^;()]*\))*\)\s*\.\s*copy\s*\("),
    ("moveToTrash", r"\bmoveToTrash\b"),
    ("a whole folder removed", r"\bremoveRecursively\b"),
    ("a Qt class that makes files", r"\b(QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile)\b"),
    ("std::filesystem's file operations",
     r"\b(filesystem|fs)::(remove|remove_all|copy|copy_file|copy_symlink|rename|create_symlink|create_hard_link"
     r"|create_directory_symlink|resize_file)\b"
     r"|(?<![\w.>:])(remove_all|copy_file|copy_symlink|create_symlink|create_hard_link|create_directory_symlink"
     r"|resize_file)\s*\("),
    ("a C++ file stream that writes",
     r"\b(ofstream|fstream|wofstream|wfstream|basic_ofstream|basic_fstream|basic_filebuf|filebuf)\b"
     r"|\bios(_base)?::(out|app|trunc)\b"),
    ("an open mode that writes",
     r"\b(QIODevice|QIODeviceBase|QFile|QFileDevice|QSaveFile|QTemporaryFile|QBuffer|OpenModeFlag)"
     r"::(WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b|\b(WriteOnly|ReadWrite|NewOnly)\b"),
    ("an FFmpeg output opened for writing", r"\bAVIO_FLAG_(WRITE|READ_WRITE)\b"),
    ("a database file that may be made", r"\bSQLITE_OPEN_CREATE\b|\bsqlite3_open(16)?\s*\("),
    ("the program's own helpers that make or remove files",
     r"\b(createNewFile|createFileAt|NewFile|writeAtomically|renameToFreeName|removeLeftoversBeside)\b"),
]
FORMS = [(what, re.compile(pattern)) for what, pattern in FORMS]

# Calls whose arguments tell whether they write: the C library's opens by
# name (the mode is the second argument) and FFmpeg's (the flags the third).
FOPEN = re.compile(r"\b(fopen|fopen64|freopen|freopen64)\s*\(")
AVIO_OPEN = re.compile(r"\b(avio_open|avio_open2)\s*\(")

# A name declared as a file or a folder, whose own member calls then count:
# the type, then a list of declarators ("QFile in(source), out;").
FILE_TYPES = ("QFile", "QSaveFile", "QTemporaryFile", "QFileDevice")
DECLARATION = re.compile(
    r"\b(QFile|QSaveFile|QTemporaryFile|QFileDevice|QDir)\s*>?\s*(?:const\b\s*)?(?=[*&]?\s*[A-Za-z_])")
NOT_A_NAME = {"const", "return", "new", "operator", "class", "struct", "override", "final"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")


# A comment, or a string or character literal (raw strings included).
HIDDEN = re.compile(r'//[^\n]*|/\*.*?(?:\*/|\Z)|R"([^()\\ ]{0,16})\(.*?\)\1"'
                    r'|"(?:\\.|[^"\\\n])*"?|\'(?:\\.|[^\'\\\n])*\'?', re.S)


def spaces(text):
    return re.sub(r"[^\n]", " ", text)


def blanked(text):
    """Two copies of the text, of its length and lines: without comments
    (string literals whole, for the modes they name), and without comments
    nor the insides of literals (for everything else)."""
    code, bare, last = [], [], 0
    for m in HIDDEN.finditer(text):
        code.append(text[last:m.start()])
        bare.append(text[last:m.start()])
        hidden = m.group(0)
        if hidden.startswith("/"):
            code.append(spaces(hidden))
            bare.append(spaces(hidden))
        else:
            code.append(hidden)
            open_end = hidden.index("(") + 1 if hidden.startswith("R") else 1
            close = len(hidden) - (len(m.group(1)) + 2 if hidden.startswith("R") else 1)
            close = max(close, open_end)
            bare.append(hidden[:open_end] + spaces(hidden[open_end:close]) + hidden[close:])
        last = m.end()
    code.append(text[last:])
    bare.append(text[last:])
    return "".join(code), "".join(bare)


def call_arguments(code, open_paren):
    """The top-level arguments of the call whose "(" is at open_paren."""
    args, depth, start = [], 0, open_paren + 1
    for i in range(open_paren, len(code)):
        ch = code[i]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
            if depth == 0:
                args.append(code[start:i].strip())
                return args
        elif ch == "," and depth == 1:
            args.append(code[start:i].strip())
            start = i + 1
        elif ch == ";" and depth <= 1:
            break
    args.append(code[start:].strip())
    return args


def enclosing_call(bare, at):
    """(name, index of its "(", whether `at` lies past its first argument) of
    the innermost call around position `at`; None outside any call."""
    depth, comma = 0, False
    for i in range(at - 1, -1, -1):
        ch = bare[i]
        if ch in ")]}":
            depth += 1
        elif ch in "([{":
            if depth == 0:
                if ch != "(":
                    return None
                name = re.search(r"(\w+)\s*$", bare[:i])
                return (name.group(1) if name else "", i, comma)
            depth -= 1
        elif ch == "," and depth == 0:
            comma = True
        elif ch == ";" and depth == 0:
            return None
    return None


def writes_into_a_descriptor(bare, at):
    """An open mode given to open(handle, mode): the handle is open already."""
    call = enclosing_call(bare, at)
    return call is not None and call[0] == "open" and call[2]


def declared_names(texts):
    """Names declared as a file and as a folder in the given texts."""
    files, dirs = set(), set()
    for text in texts:
        for m in DECLARATION.finditer(text):
            names = files if m.group(1) in FILE_TYPES else dirs
            i = m.end()
            while True:
                d = re.match(r"\s*[*&]*\s*([A-Za-z_]\w*)\s*", text[i:])
                if not d or d.group(1) in NOT_A_NAME:
                    break
                names.add(d.group(1))
                i += d.end()
                # Past its initialiser to the next declarator, if any.
                depth = 0
                while i < len(text):
                    ch = text[i]
                    if ch in "([{":
                        depth += 1
                    elif ch in ")]}":
                        if depth == 0:
                            break
                        depth -= 1
                    elif ch in ",;" and depth == 0:
                        break
                    i += 1
                if i >= len(text) or text[i] != ",":
                    break
                i += 1
    return files, dirs


def bare_removes(bare):
    """C's remove(path) called without std:: (a declaration of a function
    named remove is none)."""
    for m in re.finditer(r"(?<![\w.>:~])remove\s*\(", bare):
        before = re.search(r"(\w+|\S)\s*$", bare[:m.start()])
        token = before.group(1) if before else ""
        if (re.fullmatch(r"\w+", token) or token in (">", "&", "*")) and token not in (
                "return", "co_return", "co_await", "throw", "else", "do"):
            continue
        if len(call_arguments(bare, m.end() - 1)) == 1:
            yield m.start()


def line_of(text, at):
    return text.count("\n", 0, at) + 1


def findings_in(text, headers=()):
    """(line, what) of every form found in one source file's text; headers:
    the texts, blanked, of the program's headers it includes."""
    code, bare = blanked(text)
    found = []
    for what, pattern in FORMS:
        for m in pattern.finditer(bare):
            if what == "an open mode that writes" and writes_into_a_descriptor(bare, m.start()):
                continue
            found.append((m.start(), what))
    for m in FOPEN.finditer(bare):
        args = call_arguments(code, m.end() - 1)
        mode = args[1] if len(args) >= 2 else ""
        literal = re.fullmatch(r'"([^"]*)"', mode)
        if not literal or re.search(r"[wa+]", literal.group(1)):
            found.append((m.start(), "fopen for writing"))
    for m in AVIO_OPEN.finditer(bare):
        args = call_arguments(bare, m.end() - 1)
        flags = args[2] if len(args) >= 3 else ""
        if flags != "AVIO_FLAG_READ":
            found.append((m.start(), "an FFmpeg output opened for writing"))
    for at in bare_removes(bare):
        found.append((at, "C's remove"))
    files, dirs = declared_names([bare, *headers])
    for names, call, what in ((files, "copy", "a QFile's own copy()"), (dirs, "remove", "QDir's remove")):
        if names:
            member = re.compile(r"\b(" + "|".join(sorted(map(re.escape, names))) + r")\s*(\.|->)\s*" + call + r"\s*\(")
            found.extend((m.start(), what) for m in member.finditer(bare))
    seen, out = set(), []
    for at, what in sorted(found):
        line = line_of(text, at)
        if (line, what) not in seen:
            seen.add((line, what))
            out.append((line, what))
    return out


def repo_headers(root, rel, text, cache):
    """The texts, blanked, of the program's own headers a file includes."""
    out = []
    for name in INCLUDE.findall(text):
        for base in (root, os.path.join(root, os.path.dirname(rel))):
            path = os.path.normpath(os.path.join(base, name))
            if path not in cache and os.path.isfile(path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    cache[path] = blanked(f.read())[1]
            if path in cache:
                out.append(cache[path])
                break
    return out


def findings(root):
    found, headers = [], {}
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
                    text = f.read()
                lines = text.split("\n")
                for number, what in findings_in(text, repo_headers(root, rel, text, headers)):
                    found.append((rel, number, what, lines[number - 1].rstrip()))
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
