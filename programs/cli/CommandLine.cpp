/*
 * ParseCommandLine runs a Parser over the arguments. The first argument picks the command, and
 * help or version returns at once. The others are walked with next_ as a cursor: each one becomes
 * a file, the "--" marker, a long option or a bundle of short options. Value may consume the
 * following argument by moving next_ on. Allowed decides which options each command takes, Number
 * parses bounded values, and CheckFiles checks the files and the mutually exclusive options once
 * every argument has been read.
 */
#include "cli/CommandLine.h"

#include <charconv>
#include <string_view>

#include "adpcm_block.h"

namespace adpcm::cli {

namespace {

// Hertz a WAVE header may state and a player may take.
constexpr unsigned LowestRate = 1;
constexpr unsigned HighestRate = 768000;

// from_chars accepts no sign and no space, and the end check rejects trailing text, so "12x"
// fails. Overflow comes back as an error code. "--rate 0" is below 1 and raises "invalid value '0'
// for --rate (1 to 768000)".
unsigned Number(std::string_view option, std::string_view text, unsigned lowest, unsigned highest) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lowest ||
      value > highest) {
    throw UsageError("invalid value '" + std::string(text) + "' for " + std::string(option) + " (" +
                     std::to_string(lowest) + " to " + std::to_string(highest) + ")");
  }
  return value;
}

// Keys are option letters or long names: quality and j apply only to encode, rate only to decode,
// c to every command except encode, o, d and f to encode and decode, and json to compare; anything
// else, such as q and v, applies to every command.
bool Allowed(Command command, std::string_view option) {
  const bool coding = command == Command::Encode || command == Command::Decode;
  if (option == "quality" || option == "j") return command == Command::Encode;
  if (option == "rate") return command == Command::Decode;
  if (option == "c") return command != Command::Encode;
  if (option == "o" || option == "d" || option == "f") return coding;
  if (option == "json") return command == Command::Compare;
  return true;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  Settings Run() {
    if (arguments_.empty()) throw UsageError("no command given");
    const std::string& first = arguments_[0];
    // Help and version are recognised as the first argument before any command, and then nothing
    // else is parsed.
    if (first == "-h" || first == "--help" || first == "help") {
      settings_.command = Command::Help;
      return settings_;
    }
    if (first == "--version") {
      settings_.command = Command::Version;
      return settings_;
    }
    if (first == "encode")
      settings_.command = Command::Encode;
    else if (first == "decode")
      settings_.command = Command::Decode;
    else if (first == "info")
      settings_.command = Command::Info;
    else if (first == "compare")
      settings_.command = Command::Compare;
    else if (first.starts_with("-"))
      throw UsageError("the command comes first: encode, decode, info or compare");
    else
      throw UsageError("unknown command '" + first + "'");
    // The defaults are set only on the paths of the four real commands; Help and Version return
    // before this and keep the zeros from Settings.
    settings_.quality = ADPCM_BLOCK_QUALITY_DEFAULT;
    settings_.rate = DefaultRate;
    bool optionsEnded = false;
    for (next_ = 1; next_ < arguments_.size();) {
      const std::string& argument = arguments_[next_++];
      // After "--" every argument is a file, and "-" on its own is always a file.
      if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
        settings_.files.push_back(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (argument.starts_with("--")) {
        Long(argument.substr(2));
      } else {
        Short(std::string_view(argument).substr(1));
      }
      // A help or version option in the middle of the line stops parsing here and skips
      // CheckFiles, so "encode --help" needs no files and later arguments are never examined.
      if (settings_.command == Command::Help || settings_.command == Command::Version)
        return settings_;
    }
    CheckFiles();
    return settings_;
  }

 private:
  // The option's value: attached to it (attached not null), else the next argument.
  std::string Value(std::string_view option, const std::string_view* attached) {
    // An attached value is used even when it is empty, so "--output=" gives an empty name rather
    // than taking the next argument.
    if (attached != nullptr) return std::string(*attached);
    if (next_ >= arguments_.size())
      throw UsageError("option " + std::string(option) + " needs a value");
    return arguments_[next_++];
  }

  void Require(std::string_view key, std::string_view shown) {
    if (!Allowed(settings_.command, key)) {
      throw UsageError("option " + std::string(shown) + " does not apply to this command");
    }
  }

  void Long(std::string_view text) {
    std::string_view name = text;
    std::string_view value;
    const std::string_view* attached = nullptr;
    // Splits at the first '=': "--rate=8000" gives the name rate and the value 8000, and
    // "--output=a=b" gives the value "a=b".
    if (const auto equals = text.find('='); equals != std::string_view::npos) {
      name = text.substr(0, equals);
      value = text.substr(equals + 1);
      attached = &value;
    }
    const std::string shown = "--" + std::string(name);
    // A flag refuses an attached value, so "--force=1" is an error and is not read as true.
    const auto flag = [&](bool& field, std::string_view key) {
      if (attached) throw UsageError("option " + shown + " takes no value");
      Require(key, shown);
      field = true;
    };
    if (name == "help") {
      settings_.command = Command::Help;
    } else if (name == "version") {
      settings_.command = Command::Version;
    } else if (name == "quality") {
      Require("quality", shown);
      settings_.quality =
          static_cast<int>(Number(shown, Value(shown, attached), 0, ADPCM_BLOCK_QUALITY_MAX));
    } else if (name == "rate") {
      Require("rate", shown);
      settings_.rate = Number(shown, Value(shown, attached), LowestRate, HighestRate);
    } else if (name == "channels") {
      // The long name maps to the short key that Allowed knows, so both spellings obey the same
      // command rules.
      Require("c", shown);
      settings_.channels = static_cast<int>(Number(shown, Value(shown, attached), 1, 2));
    } else if (name == "workers") {
      Require("j", shown);
      settings_.workers = Number(shown, Value(shown, attached), 1, MostWorkers);
    } else if (name == "output") {
      Require("o", shown);
      settings_.output = Value(shown, attached);
    } else if (name == "directory") {
      Require("d", shown);
      settings_.directory = Value(shown, attached);
    } else if (name == "force") {
      flag(settings_.replace, "f");
    } else if (name == "quiet") {
      flag(settings_.quiet, "q");
    } else if (name == "verbose") {
      flag(settings_.verbose, "v");
    } else if (name == "json") {
      flag(settings_.json, "json");
    } else {
      throw UsageError("unknown option " + shown);
    }
  }

  // Flags in a bundle are set one after another. A letter that takes a value uses the rest of the
  // bundle as that value, or the next argument when it is the last letter, and the bundle ends
  // there: "-fj2" sets replace and then workers 2, while "-jf" tries to read "f" as a number and
  // fails.
  void Short(std::string_view letters) {
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const char letter = letters[i];
      const std::string shown = std::string("-") + letter;
      const std::string_view rest = letters.substr(i + 1);
      const std::string_view* attached = rest.empty() ? nullptr : &rest;
      if (letter >= '0' && letter <= '9') {
        Require("quality", shown);
        // "-10" is not level 1 then 0: a run of digits is one level.
        std::size_t digits = i;
        // "-9f" reads level 9 and then the flag f, while "-f9" reads f and then level 9.
        while (digits < letters.size() && letters[digits] >= '0' && letters[digits] <= '9')
          ++digits;
        settings_.quality = static_cast<int>(
            Number("-N", letters.substr(i, digits - i), 0, ADPCM_BLOCK_QUALITY_MAX));
        // The loop's ++i then lands on the first letter after the digits.
        i = digits - 1;
        continue;
      }
      switch (letter) {
        case 'h':
          settings_.command = Command::Help;
          // The letters after h are ignored, and Run then stops at the help check.
          return;
        case 'f':
          Require("f", shown);
          settings_.replace = true;
          continue;
        case 'q':
          settings_.quiet = true;
          continue;
        case 'v':
          settings_.verbose = true;
          continue;
        case 'j':
          Require("j", shown);
          settings_.workers = Number(shown, Value(shown, attached), 1, MostWorkers);
          return;
        case 'c':
          Require("c", shown);
          settings_.channels = static_cast<int>(Number(shown, Value(shown, attached), 1, 2));
          return;
        case 'o':
          Require("o", shown);
          settings_.output = Value(shown, attached);
          return;
        case 'd':
          Require("d", shown);
          settings_.directory = Value(shown, attached);
          return;
        default:
          throw UsageError("unknown option " + shown);
      }
    }
  }

  // Checks run in this order, so with no files "no file given" is reported before any conflict
  // between options.
  void CheckFiles() {
    if (settings_.files.empty()) throw UsageError("no file given");
    if (settings_.command == Command::Compare && settings_.files.size() != 2) {
      throw UsageError("compare takes two files: the original WAVE file and its coded form");
    }
    if (settings_.output && settings_.directory) throw UsageError("-o and -d exclude each other");
    if (settings_.output && settings_.files.size() != 1)
      throw UsageError("-o takes one input file");
    if (settings_.quiet && settings_.verbose) throw UsageError("-q and -v exclude each other");
  }

  // A reference, so the vector has to outlive the Parser; ParseCommandLine builds and runs the
  // Parser within a single expression.
  const std::vector<std::string>& arguments_;
  // The cursor shared by Run's loop and Value, which advances it when an option takes its value
  // from the next argument.
  std::size_t next_ = 0;
  Settings settings_;
};

}  // namespace

Settings ParseCommandLine(const std::vector<std::string>& arguments) {
  return Parser(arguments).Run();
}

}  // namespace adpcm::cli
