// The failure classes of the library's run-time layer: the file streams raise them, and the file
// calls turn them into an adpcm_block_error and the message of their report, so none of them
// leaves the library. The programs have their own classes of the same names
// (programs/system/Exceptions.h) for what they report. The place is a 32-bit tag of the source
// position that raised them.
//
//   Exception
//   +-- EStreamError
//   |   +-- EFOpenError    "Cannot open file %s"
//   |   +-- EFCreateError  "Cannot create file %s"
//   |   +-- EReadError     "Stream read error"   (an I/O error while reading, never end of file)
//   |   +-- EWriteError    "Stream write error"  (a failed or short write, e.g. a full disk)
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace adpcm {

class Exception {
 public:
  // The defaults take the file and line of the expression that raises the failure. The
  // builtins, not std::source_location: clang 14 with libstdc++ 12 does not provide it.
  explicit Exception(std::string message, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE());
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  virtual ~Exception() = default;

  virtual const char* ClassName() const { return "Exception"; }
  const std::string& Message() const { return message_; }
  // Identifies the place of the failure: a hash of the raising source file and line, so the
  // same failure always reports the same eight hex digits.
  std::uint32_t Place() const { return place_; }

 private:
  std::string message_;
  std::uint32_t place_;
};

#define SUITE_FAILURE_CLASS(Name, Base)                                            \
  class Name : public Base {                                                       \
   public:                                                                         \
    explicit Name(std::string message, const char* file = __builtin_FILE(),        \
                  int line = __builtin_LINE())                                     \
        : Base(std::move(message), file, line) {}                                  \
    const char* ClassName() const override { return #Name; }                       \
  }

SUITE_FAILURE_CLASS(EStreamError, Exception);
SUITE_FAILURE_CLASS(EFOpenError, EStreamError);
SUITE_FAILURE_CLASS(EFCreateError, EStreamError);
SUITE_FAILURE_CLASS(EReadError, EStreamError);
SUITE_FAILURE_CLASS(EWriteError, EStreamError);

}  // namespace adpcm

#undef SUITE_FAILURE_CLASS
