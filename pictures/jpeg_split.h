// A large baseline JPEG decoded by several decoders at once, without any of them reading the coded data
// of another's rows. The coded data has no restart markers to start from, but Huffman codes fall back
// into step: a look at the data from points spread over it, each begun as if a unit of blocks began
// there, soon meets the true walk through the data, so every point where a row of units begins is
// found with about one walk through the data shared by all threads. Each stripe of rows then goes to
// the JPEG library as a file of its own: the original's bytes up to the coded data (with the stripe's
// height), the stripe's coded bits, and its first unit's DC values written out whole, since the DC
// values of a file are coded as differences from the block before. One row of units above and below
// a stripe is decoded with it and dropped, so that the chroma's smoothing across rows sees the rows of
// the whole picture: every row is the library's row of the whole picture, byte for byte.
#pragma once

#include <QByteArray>
#include <QImage>

namespace pictures {

// The picture (Format_BGR888) decoded in `stripes` stripes on the pool. Null when the file is not a
// baseline one of three components in one scan without restart markers, when its coded data would
// make the library warn or fail (it is then left to the library whole, which says why), or when a
// stripe's first DC values cannot be written with the file's own tables.
QImage DecodeJpegSplit(const QByteArray& data, int stripes);

}  // namespace pictures
