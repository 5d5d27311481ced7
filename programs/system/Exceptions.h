// The programs' failure classes: what ends a run, shown by FailureReport with its class name and
// message; the place is a 32-bit tag of the source position that raised them. The library keeps
// its own classes of the same names inside (lib/platform/Exceptions.h), which never reach a
// program: its file calls turn them into codes and messages, which the handlers raise as these.
// Being the programs' own (adpcm::programs), the two sets never share a symbol in one program.
//
//   Exception
//   +-- EStreamError
//   |   +-- EFOpenError    "Cannot open file %s"
//   |   +-- EFCreateError  "Cannot create file %s"
//   |   +-- EReadError     "Stream read error"   (an I/O error while reading, never end of file)
//   |   +-- EWriteError    "Stream write error"  (a failed or short write, e.g. a full disk)
//   +-- EInOutError        standard output cannot be written
//   +-- EOutOfMemory       the text block cannot be allocated
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace adpcm::inline programs {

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
SUITE_FAILURE_CLASS(EInOutError, Exception);
SUITE_FAILURE_CLASS(EOutOfMemory, Exception);

}  // namespace adpcm::inline programs

#undef SUITE_FAILURE_CLASS
