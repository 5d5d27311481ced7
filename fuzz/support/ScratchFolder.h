// What the whole-file fuzzers share: a private folder that is the current directory, the console
// caught in a pipe, and whole-file access. The programs write their outputs to the current
// directory, so each fuzzer process works in a folder of its own, which it removes at exit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace adpcm {

// For LLVMFuzzerInitialize, which libFuzzer calls before it reads its arguments: makes the
// relative paths among them absolute (corpus folders, -artifact_prefix, -exact_artifact_path,
// -dict) and adds an absolute -artifact_prefix when none is given, so that corpora are found and
// crash inputs are kept where they were asked for; then makes a fresh folder under /tmp, changes
// into it and points the console at a pipe. The folder goes, with what it holds, at exit.
void EnterScratchFolder(int* argc, char*** argv);

// The text the console has written since the last call: each result line goes out at once,
// since the console treats the pipe as a terminal.
std::string TakeConsoleText();

// The names in the current folder, "." and ".." left out, sorted.
std::vector<std::string> FolderEntries();

// Whole files: WriteWholeFile aborts when the file cannot be written; ReadWholeFile returns false
// when the file does not exist.
void WriteWholeFile(const std::string& name, std::span<const std::uint8_t> bytes);
bool ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& bytes);

}  // namespace adpcm
