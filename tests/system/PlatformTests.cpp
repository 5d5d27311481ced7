// Failure classes, the failure report's pieces, the extension change and message formatting.
#include <gtest/gtest.h>

#include <string>

#include "system/Exceptions.h"
#include "system/Platform.h"

namespace adpcm {

namespace {

// Each class must report its own name, and only the four file and stream failures may count as an
// EStreamError.
TEST(FailureClasses, KeepTheirNamesAndHierarchy) {
  const EFOpenError open("Cannot open file a.wav");
  const EFCreateError create("Cannot create file a.ima");
  const EReadError read("Stream read error");
  const EWriteError write("Stream write error");
  const EInOutError console("gone");
  EXPECT_STREQ(open.ClassName(), "EFOpenError");
  EXPECT_STREQ(create.ClassName(), "EFCreateError");
  EXPECT_STREQ(read.ClassName(), "EReadError");
  EXPECT_STREQ(write.ClassName(), "EWriteError");
  EXPECT_STREQ(console.ClassName(), "EInOutError");
  // The casts go through the Exception base, so dynamic_cast checks each object's real type rather
  // than the static one.
  for (const Exception* stream : {static_cast<const Exception*>(&open),
                                  static_cast<const Exception*>(&create),
                                  static_cast<const Exception*>(&read),
                                  static_cast<const Exception*>(&write)}) {
    EXPECT_NE(dynamic_cast<const EStreamError*>(stream), nullptr) << stream->ClassName();
  }
  // A console failure is an Exception but must not be taken for a stream error.
  EXPECT_EQ(dynamic_cast<const EStreamError*>(static_cast<const Exception*>(&console)), nullptr);
  EXPECT_EQ(open.Message(), "Cannot open file a.wav");
}

// Every call builds its failure on this one line, so two calls must report the same Place.
EFOpenError RaisedHere() { return EFOpenError("x"); }

TEST(FailureClasses, PlaceIdentifiesTheRaisingLine) {
  EXPECT_EQ(RaisedHere().Place(), RaisedHere().Place());
  const EFOpenError elsewhere("x");
  EXPECT_NE(RaisedHere().Place(), elsewhere.Place());
}

TEST(ChangeFileExt, ReplacesFromTheLastDotUnlessASlashFollows) {
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  };
  // Worked cases: ".hidden" has its only dot at index 0, so the whole name is replaced by ".ima";
  // in "dir.d/file" a slash follows the last dot, so ".ima" is appended.
  const Case cases[] = {
      {"song.wav", ".ima", "song.ima"},
      {"two.dots.wav", ".ima", "two.dots.ima"},
      {"nodot", ".ima", "nodot.ima"},
      {".hidden", ".ima", ".ima"},
      {"trailing.", ".ima", "trailing.ima"},
      {"dir.d/file", ".ima", "dir.d/file.ima"},
      {"song.ima", ".dec.wav", "song.dec.wav"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChangeFileExt(c.name, c.extension), c.expected) << c.name;
  }
}

// "%%%%" holds two doubled signs, so it yields two percent signs.
TEST(FormatText, DoublePercentGivesOnePercentSign) {
  EXPECT_EQ(FormatText("100%% sure"), "100% sure");
  EXPECT_EQ(FormatText("%%%%"), "%%");
  EXPECT_EQ(FormatText("plain"), "plain");
  EXPECT_EQ(FormatText(""), "");
}

}  // namespace

}  // namespace adpcm
