// The hidden temporary file a created output is written to before it takes its name, and the
// test that tells such a file from every other: one home for the shape of the name, so the file
// stream that makes these files and the file search that must pass over them cannot disagree.
//
// The shape is "." NAME "." SUFFIX ".tmp": NAME is the output's name without its directory, cut
// to at most 200 bytes (fewer where the file system allows only shorter names, and never inside a
// UTF-8 character), and SUFFIX is 8 characters of 0-9 and a-z, new on every try. So the
// temporary name fits wherever the output's name does, however long that is.
#pragma once

#include <string>
#include <string_view>

namespace adpcm {

// The temporary file beside name (the same directory part) for the given try.
std::string TemporaryNameFor(const std::string& name, unsigned attempt);

// True when fileName, a name without a directory part, has the shape TemporaryNameFor gives;
// letter case counts, as it does for the names that are made.
bool IsTemporaryName(std::string_view fileName);

}  // namespace adpcm
