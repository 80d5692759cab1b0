#include "pictures/jpeg_split.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "toolkit/parallel.h"

namespace pictures {

namespace {

// The largest number of blocks in one unit the library accepts.
constexpr int kMaxBlocks = 10;
// Zero bytes after the coded data, so that reading a block that runs past its end stays in the buffer:
// a block codes at most 64 coefficients of at most 31 bits.
constexpr size_t kTail = 512;

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool warned = false;
};

void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); }

// Any warning means the data is not what this path expects: the caller decodes the file whole.
void onMessage(j_common_ptr info, int level) {
    if (level < 0) reinterpret_cast<Errors*>(info->err)->warned = true;
}

void arm(jpeg_decompress_struct* info, Errors* errors) {
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = onError;
    errors->manager.emit_message = onMessage;
}

// A Huffman table as the library builds it for decoding, plus each symbol's code for writing.
struct Huffman {
    // By the next 9 bits: code length << 8 | symbol, or 0 for a longer code.
    std::array<uint16_t, 512> fast{};
    std::array<int32_t, 18> maxcode{};
    std::array<int32_t, 18> valoffset{};
    std::array<uint8_t, 256> values{};
    // For AC tables, by the next 11 bits when the code and its value bits fit in them: the bits taken
    // << 8 | how far the coefficient index moves on (0: the block ends), or 0.
    std::array<uint16_t, 2048> step{};
    // The code and its length of each symbol (length 0: none).
    std::array<uint16_t, 256> codeOf{};
    std::array<uint8_t, 256> lengthOf{};
};

// False where the library refuses the table.
bool buildHuffman(const JHUFF_TBL& t, bool dc, Huffman& h) {
    std::array<uint8_t, 257> size{};
    std::array<uint32_t, 257> code{};
    int p = 0;
    for (int l = 1; l <= 16; ++l) {
        const int n = t.bits[l];
        if (p + n > 256) return false;
        for (int i = 0; i < n; ++i) size[size_t(p++)] = uint8_t(l);
    }
    const int count = p;
    size[size_t(count)] = 0;
    uint32_t c = 0;
    int si = size[0];
    p = 0;
    while (size[size_t(p)]) {
        while (size[size_t(p)] == si) code[size_t(p++)] = c++;
        if (c >= (1u << si)) return false;
        c <<= 1;
        ++si;
    }
    p = 0;
    for (int l = 1; l <= 16; ++l) {
        if (t.bits[l]) {
            h.valoffset[size_t(l)] = p - int32_t(code[size_t(p)]);
            p += t.bits[l];
            h.maxcode[size_t(l)] = int32_t(code[size_t(p - 1)]);
        } else {
            h.maxcode[size_t(l)] = -1;
        }
    }
    h.maxcode[17] = 0xFFFFF;
    for (int i = 0; i < count; ++i) {
        const uint8_t sym = t.huffval[i];
        if (dc && sym > 15) return false;
        h.values[size_t(i)] = sym;
        if (h.lengthOf[sym] == 0) {
            h.lengthOf[sym] = size[size_t(i)];
            h.codeOf[sym] = uint16_t(code[size_t(i)]);
        }
        if (size[size_t(i)] <= 9) {
            const int shift = 9 - size[size_t(i)];
            const uint32_t first = code[size_t(i)] << shift;
            for (uint32_t k = 0; k < (1u << shift); ++k) h.fast[first + k] = uint16_t(size[size_t(i)] << 8 | sym);
        }
        const int r = sym >> 4, bits = sym & 15;
        const int taken = size[size_t(i)] + bits;
        if (!dc && taken <= 11) {
            const int shift = 11 - size[size_t(i)];
            const uint32_t first = code[size_t(i)] << shift;
            const int advance = bits ? r + 1 : (r == 15 ? 16 : 0);
            for (uint32_t k = 0; k < (1u << shift); ++k) h.step[first + k] = uint16_t(taken << 8 | advance);
        }
    }
    return true;
}

// What the coded data's layout needs: units of blocks in scan order, their tables and the file's parts.
struct Layout {
    int width = 0, height = 0;
    int unitsPerRow = 0, unitRows = 0, unitHeight = 0;
    int blocks = 0;
    std::array<int, kMaxBlocks> blockComponent{};
    std::array<Huffman, 3> dc, ac;
    qsizetype codedAt = 0;  // the first byte of the coded data
    qsizetype heightAt = 0;  // the frame header's height field
};

// Reads the header with the library. Like the library's other callers, this frame holds nothing with
// a destructor.
bool probe(const QByteArray* data, jpeg_decompress_struct* info, Errors* errors, Layout* l) {
    arm(info, errors);
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(data->constData()), static_cast<unsigned long>(data->size()));
    jpeg_read_header(info, TRUE);
    bool ok = !errors->warned && !info->progressive_mode && !info->arith_code && info->data_precision == 8 &&
              info->jpeg_color_space == JCS_YCbCr && info->num_components == 3 && info->comps_in_scan == 3 &&
              info->restart_interval == 0 && info->Ss == 0 && info->Se == 63 && info->Ah == 0 && info->Al == 0;
    if (ok) {
        l->width = int(info->image_width);
        l->height = int(info->image_height);
        const int maxH = info->max_h_samp_factor, maxV = info->max_v_samp_factor;
        l->unitsPerRow = (l->width + 8 * maxH - 1) / (8 * maxH);
        l->unitRows = (l->height + 8 * maxV - 1) / (8 * maxV);
        l->unitHeight = 8 * maxV;
        l->blocks = 0;
        for (int c = 0; c < 3 && ok; ++c) {
            const jpeg_component_info* comp = info->cur_comp_info[c];
            const int n = comp->h_samp_factor * comp->v_samp_factor;
            // The scan header's table numbers are only checked when decoding starts.
            if (comp->dc_tbl_no < 0 || comp->dc_tbl_no >= NUM_HUFF_TBLS || comp->ac_tbl_no < 0 ||
                comp->ac_tbl_no >= NUM_HUFF_TBLS) {
                ok = false;
                break;
            }
            const JHUFF_TBL* dc = info->dc_huff_tbl_ptrs[comp->dc_tbl_no];
            const JHUFF_TBL* ac = info->ac_huff_tbl_ptrs[comp->ac_tbl_no];
            if (l->blocks + n > kMaxBlocks || !dc || !ac || !buildHuffman(*dc, true, l->dc[size_t(c)]) ||
                !buildHuffman(*ac, false, l->ac[size_t(c)])) {
                ok = false;
                break;
            }
            for (int k = 0; k < n; ++k) l->blockComponent[size_t(l->blocks++)] = c;
        }
        l->codedAt = qsizetype(reinterpret_cast<const char*>(info->src->next_input_byte) - data->constData());
    }
    jpeg_destroy_decompress(info);
    return ok;
}

// The offset of the frame header's height field, found by walking the segments before the coded
// data; 0 when they are not laid out plainly.
qsizetype findHeightField(const QByteArray& data, qsizetype codedAt) {
    const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
    qsizetype pos = 2, at = 0;
    while (pos + 4 <= codedAt) {
        if (d[pos] != 0xFF) return 0;
        const uint8_t m = d[pos + 1];
        const qsizetype length = qsizetype(d[pos + 2]) << 8 | d[pos + 3];
        if (length < 2) return 0;
        if (m == 0xC0 || m == 0xC1) {
            if (at || length < 8) return 0;
            at = pos + 5;
        }
        if (m == 0xDA) return pos + 2 + length == codedAt ? at : 0;
        pos += 2 + length;
    }
    return 0;
}

// The coded data without its stuffed bytes, up to the marker that ends it; false unless that marker is
// the end of the picture.
bool unstuff(const QByteArray& data, qsizetype from, std::vector<uint8_t>& out) {
    const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
    const qsizetype n = data.size();
    out.clear();
    out.reserve(size_t(n - from) + kTail);
    qsizetype i = from;
    while (i < n) {
        const void* ff = std::memchr(d + i, 0xFF, size_t(n - i));
        const qsizetype stop = ff ? qsizetype(static_cast<const uint8_t*>(ff) - d) : n;
        out.insert(out.end(), d + i, d + stop);
        if (!ff) return false;
        i = stop + 1;
        // Fill bytes of 0xFF may stand before the closing marker. Inside the data no encoder writes
        // them, and the library's readers do not all read them alike there: left to the library whole.
        const qsizetype fill = i;
        while (i < n && d[i] == 0xFF) ++i;
        if (i >= n) return false;
        if (d[i] == 0 && i != fill) return false;
        if (d[i] != 0) {
            if (d[i] != 0xD9) return false;
            out.insert(out.end(), kTail, uint8_t(0));
            return true;
        }
        out.push_back(0xFF);
        ++i;
    }
    return false;
}

// 32 bits of the data from bit `pos` on, the first in the highest bit.
inline uint32_t peek(const uint8_t* d, uint64_t pos) {
    uint64_t v;
    std::memcpy(&v, d + (pos >> 3), 8);
    v = __builtin_bswap64(v);
    return uint32_t((v << (pos & 7)) >> 32);
}

// The symbol at the front of `w`, and its code's length; length 0 for no code.
inline int decode(const Huffman& h, uint32_t w, int& length) {
    const uint16_t e = h.fast[w >> 23];
    if (e) {
        length = e >> 8;
        return e & 0xFF;
    }
    int l = 10;
    int32_t code = int32_t(w >> 22);
    while (code > h.maxcode[size_t(l)]) {
        ++l;
        if (l > 16) {
            length = 0;
            return 0;
        }
        code = int32_t(w >> (32 - l));
    }
    length = l;
    return h.values[size_t(code + h.valoffset[size_t(l)]) & 0xFF];
}

inline int32_t extend(uint32_t bits, int s) { return bits < (1u << (s - 1)) ? int32_t(bits) - (1 << s) + 1 : int32_t(bits); }

enum class Step { Done, BadCode, OutOfData };

// Where a block's parts start, for writing a unit's DC values out whole.
struct BlockParts {
    uint64_t acAt = 0, end = 0;
    int32_t dc = 0;
};

// One unit from `pos`, as the library reads it: each block's DC difference, then AC codes until the
// end-of-block code or the 63rd coefficient (a run past it ends the block as the library's does).
// Adds each component's DC differences to dc; fills parts when asked.
[[gnu::always_inline]] inline Step readUnit(const Layout& l, const uint8_t* d, uint64_t& position, uint64_t limit, uint32_t dc[3], BlockParts* parts) {
    // The bits from `pos` on, the next in the highest place; at least 32 of them before each code.
    uint64_t pos = position, buf = 0;
    int avail = 0;
    auto refill = [&] {
        if (avail < 32) {
            uint64_t v;
            std::memcpy(&v, d + (pos >> 3), 8);
            buf = __builtin_bswap64(v) << (pos & 7);
            avail = 64 - int(pos & 7);
        }
    };
    auto take = [&](int n) {
        buf <<= n;
        avail -= n;
        pos += uint64_t(n);
    };
    for (int b = 0; b < l.blocks; ++b) {
        const int c = l.blockComponent[size_t(b)];
        const Huffman& dt = l.dc[size_t(c)];
        const Huffman& at = l.ac[size_t(c)];
        refill();
        uint32_t w = uint32_t(buf >> 32);
        int length;
        const int s = decode(dt, w, length);
        if (!length) return Step::BadCode;
        int32_t diff = 0;
        if (s) diff = extend((w << length) >> (32 - s), s);
        take(length + s);
        dc[c] += uint32_t(diff);
        if (parts) parts[b].acAt = pos, parts[b].dc = diff;
        // The index after a coefficient is k + r + 1, after 16 zeros k + 16; the block ends at 64.
        for (int k = 1; k < 64;) {
            refill();
            const uint16_t e = at.step[buf >> 53];
            int advance;
            if (e) {
                take(e >> 8);
                advance = e & 0xFF;
            } else {
                const int sym = decode(at, uint32_t(buf >> 32), length);
                if (!length) return Step::BadCode;
                const int r = sym >> 4, bits = sym & 15;
                take(length + bits);
                advance = bits ? r + 1 : (r == 15 ? 16 : 0);
            }
            if (!advance) break;
            k += advance;
        }
        if (pos > limit) return Step::OutOfData;
        if (parts) parts[b].end = pos;
    }
    position = pos;
    return Step::Done;
}

// A unit as read: where it starts and ends, and the sum of each component's DC differences in it.
struct Unit {
    uint32_t start = 0, end = 0;
    std::array<uint32_t, 3> dc{};
};

// The units read from `from` on, each begun where the one before ended, until one begins at or past
// `to`. A bad code starts afresh at the next bit, and its place in the list is noted.
void readChunk(const Layout& l, const uint8_t* d, uint64_t from, uint64_t to, uint64_t limit, std::vector<Unit>& units,
               std::vector<size_t>& restarts) {
    uint64_t pos = from;
    while (pos < to) {
        Unit u;
        u.start = uint32_t(pos);
        const Step s = readUnit(l, d, pos, limit, u.dc.data(), nullptr);
        if (s == Step::OutOfData) return;
        if (s == Step::BadCode) {
            restarts.push_back(units.size());
            pos = u.start + 1;
            continue;
        }
        u.end = uint32_t(pos);
        units.push_back(u);
    }
}

// Writes bits, the first in the highest place, stuffing a zero byte after every 0xFF.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t value, int length) {  // length 0 .. 32
        if (!length) return;
        acc_ = (acc_ << length) | (length == 32 ? value : value & ((1u << length) - 1));
        n_ += length;
        while (n_ >= 8) {
            n_ -= 8;
            const uint8_t b = uint8_t(acc_ >> n_);
            out_.push_back(b);
            if (b == 0xFF) out_.push_back(0);
        }
    }
    void copy(const uint8_t* d, uint64_t from, uint64_t to) {
        while (from < to) {
            const int t = int(std::min<uint64_t>(32, to - from));
            put(peek(d, from) >> (32 - t), t);
            from += uint64_t(t);
        }
    }
    // The last byte filled with one bits, as encoders do.
    void finish() {
        if (n_) put((1u << (8 - n_)) - 1, 8 - n_);
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int n_ = 0;
};

// Rows [skip, skip + rows) of the stripe's file go to rows first.. of the picture, the ones above into
// a scratch row. Like probe, this frame holds nothing with a destructor.
bool decodeStripe(const std::vector<uint8_t>* file, jpeg_decompress_struct* info, Errors* errors, int width, int height,
                  int skip, int rows, uchar* base, qsizetype stride, int first, uint8_t* scratch) {
    arm(info, errors);
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    jpeg_mem_src(info, file->data(), static_cast<unsigned long>(file->size()));
    jpeg_read_header(info, TRUE);
    info->out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(info);
    if (int(info->output_width) != width || int(info->output_height) != height || info->output_components != 3) {
        jpeg_destroy_decompress(info);
        return false;
    }
    for (int y = 0; y < skip + rows; ++y) {
        JSAMPROW row = y < skip ? scratch : base + stride * qsizetype(first + y - skip);
        jpeg_read_scanlines(info, &row, 1);
    }
    const bool ok = !errors->warned;
    jpeg_destroy_decompress(info);  // the rows below are not needed
    return ok;
}

}  // namespace

QImage DecodeJpegSplit(const QByteArray& data, int stripes) {
    Layout l;
    {
        jpeg_decompress_struct info{};
        Errors errors;
        if (!probe(&data, &info, &errors, &l)) return QImage();
    }
    l.heightAt = findHeightField(data, l.codedAt);
    if (!l.heightAt || stripes < 2 || l.unitRows < 2 * stripes) return QImage();
    std::vector<uint8_t> coded;
    if (!unstuff(data, l.codedAt, coded)) return QImage();
    const uint8_t* d = coded.data();
    const uint64_t totalBits = uint64_t(coded.size() - kTail) * 8;
    if (totalBits >= (uint64_t(1) << 32) - 4096) return QImage();  // unit bounds are kept in 32 bits
    const int chunks = stripes;

    // Every chunk of the data read from its start as if a unit began there.
    std::vector<std::vector<Unit>> units(static_cast<size_t>(chunks));
    std::vector<std::vector<size_t>> restarts(static_cast<size_t>(chunks));
    auto chunkStart = [&](int k) { return uint64_t(totalBits / 8 * uint64_t(k) / uint64_t(chunks)) * 8; };
    toolkit::ParallelFor(0, chunks, 1, [&](int k0, int k1) {
        for (int k = k0; k < k1; ++k) {
            const uint64_t from = chunkStart(k), to = k + 1 == chunks ? totalBits : chunkStart(k + 1);
            units[size_t(k)].reserve(size_t((to - from) / uint64_t(12 * l.blocks)) + 64);
            readChunk(l, d, from, to, totalBits, units[size_t(k)], restarts[size_t(k)]);
        }
    });
    // The true reading goes on from the last unit of each chunk into the next until it begins a unit
    // where that chunk's reading began one: from there on the two are the same. Each chunk's part of
    // the true reading is the units read on into it, then its own units from that one on.
    std::vector<std::vector<Unit>> between(static_cast<size_t>(chunks));
    std::vector<size_t> joinAt(static_cast<size_t>(chunks), 0);
    std::vector<char> joined(static_cast<size_t>(chunks), 1);
    std::vector<std::array<uint32_t, 3>> sums(static_cast<size_t>(2 * chunks));
    toolkit::ParallelFor(0, chunks, 1, [&](int k0, int k1) {
        for (int k = k0; k < k1; ++k) {
            const std::vector<Unit>& next = units[size_t(k)];
            if (k > 0) {
                const std::vector<Unit>& before = units[size_t(k - 1)];
                joined[size_t(k)] = 0;
                if (before.empty() || next.empty()) continue;
                uint64_t pos = before.back().end;
                for (;;) {
                    const auto it = std::lower_bound(next.begin(), next.end(), pos,
                                                     [](const Unit& u, uint64_t p) { return u.start < p; });
                    if (it == next.end()) break;
                    if (it->start == pos) {
                        joinAt[size_t(k)] = size_t(it - next.begin());
                        joined[size_t(k)] = 1;
                        break;
                    }
                    Unit u;
                    u.start = uint32_t(pos);
                    if (readUnit(l, d, pos, totalBits, u.dc.data(), nullptr) != Step::Done) break;
                    u.end = uint32_t(pos);
                    between[size_t(k)].push_back(u);
                }
                if (!joined[size_t(k)]) continue;
            }
            std::array<uint32_t, 3> a{}, b{};
            for (const Unit& u : between[size_t(k)])
                for (int c = 0; c < 3; ++c) a[size_t(c)] += u.dc[size_t(c)];
            for (size_t i = joinAt[size_t(k)]; i < next.size(); ++i)
                for (int c = 0; c < 3; ++c) b[size_t(c)] += next[i].dc[size_t(c)];
            sums[size_t(2 * k)] = a, sums[size_t(2 * k + 1)] = b;
        }
    });
    if (!restarts[0].empty()) return QImage();
    // The true reading as runs of units, each with the index of its first unit and the DC sums before it.
    struct Run {
        const Unit* units;
        size_t first, count;
        std::array<uint32_t, 3> dcBefore;
    };
    std::vector<Run> runs;
    const size_t total = size_t(l.unitsPerRow) * size_t(l.unitRows);
    {
        size_t count = 0;
        std::array<uint32_t, 3> dc{};
        for (int k = 0; k < chunks && count < total; ++k) {
            if (!joined[size_t(k)]) return QImage();
            // A bad code after the join is one the library would meet.
            for (const size_t r : restarts[size_t(k)])
                if (r > joinAt[size_t(k)]) return QImage();
            const Unit* from[2] = {between[size_t(k)].data(), units[size_t(k)].data() + joinAt[size_t(k)]};
            const size_t counts[2] = {between[size_t(k)].size(), units[size_t(k)].size() - joinAt[size_t(k)]};
            for (int p = 0; p < 2; ++p) {
                if (counts[p]) runs.push_back(Run{from[p], count, counts[p], dc});
                count += counts[p];
                for (int c = 0; c < 3; ++c) dc[size_t(c)] += sums[size_t(2 * k + p)][size_t(c)];
            }
        }
        if (count < total) return QImage();
    }
    // The unit at index i of the true reading, and the DC sums of the units before it.
    auto unitAt = [&](size_t i, std::array<uint32_t, 3>* dcBefore) -> const Unit& {
        const auto it = std::upper_bound(runs.begin(), runs.end(), i, [](size_t v, const Run& r) { return v < r.first; }) - 1;
        const size_t at = i - it->first;
        if (dcBefore) {
            *dcBefore = it->dcBefore;
            for (size_t j = 0; j < at; ++j)
                for (int c = 0; c < 3; ++c) (*dcBefore)[size_t(c)] += it->units[j].dc[size_t(c)];
        }
        return it->units[at];
    };

    // Stripes of whole rows of units.
    std::vector<int> rowFrom(size_t(stripes) + 1);
    for (int s = 0; s <= stripes; ++s) rowFrom[size_t(s)] = int(int64_t(l.unitRows) * s / stripes);

    QImage image(l.width, l.height, QImage::Format_BGR888);
    if (image.isNull()) return QImage();
    uchar* base = image.bits();
    const qsizetype stride = image.bytesPerLine();
    std::vector<char> ok(size_t(stripes), 0);
    toolkit::ParallelFor(0, stripes, 1, [&](int s0, int s1) {
        std::vector<uint8_t> file;
        std::vector<uint8_t> scratch(size_t(3 * l.width) + 64);
        for (int s = s0; s < s1; ++s) {
            const int top = std::max(0, rowFrom[size_t(s)] - 1);
            const int bottom = std::min(l.unitRows, rowFrom[size_t(s) + 1] + 1);
            const int height = bottom == l.unitRows ? l.height - top * l.unitHeight : (bottom - top) * l.unitHeight;
            const size_t firstUnit = size_t(top) * size_t(l.unitsPerRow);
            const size_t endUnit = size_t(bottom) * size_t(l.unitsPerRow);
            file.clear();
            std::array<uint32_t, 3> dc{};
            const Unit& firstOne = unitAt(firstUnit, &dc);
            const Unit& lastOne = unitAt(endUnit - 1, nullptr);
            file.reserve(size_t(l.codedAt) + size_t((lastOne.end - firstOne.start) / 8) * 101 / 100 + 64);
            file.insert(file.end(), data.constData(), data.constData() + l.codedAt);
            file[size_t(l.heightAt)] = uint8_t(height >> 8);
            file[size_t(l.heightAt) + 1] = uint8_t(height & 0xFF);
            BitWriter out(file);
            // The first unit with its DC values whole: its file starts from zero.
            std::array<BlockParts, kMaxBlocks> parts{};
            uint64_t pos = firstOne.start;
            std::array<uint32_t, 3> sink{};
            if (readUnit(l, d, pos, totalBits, sink.data(), parts.data()) != Step::Done || pos != firstOne.end) continue;
            // Each component's first block takes its whole DC value, the component's other blocks of
            // the unit keep their differences.
            bool written = true;
            std::array<bool, 3> started{};
            for (int b = 0; b < l.blocks && written; ++b) {
                const int c = l.blockComponent[size_t(b)];
                const int32_t v = started[size_t(c)] ? parts[size_t(b)].dc : int32_t(dc[size_t(c)] + uint32_t(parts[size_t(b)].dc));
                started[size_t(c)] = true;
                if (v <= -32768 || v >= 32768) {
                    written = false;
                    break;
                }
                const uint32_t magnitude = uint32_t(v < 0 ? -v : v);
                const int category = magnitude ? 32 - __builtin_clz(magnitude) : 0;
                const Huffman& h = l.dc[size_t(c)];
                if (category > 15 || !h.lengthOf[size_t(category)]) {
                    written = false;
                    break;
                }
                out.put(h.codeOf[size_t(category)], h.lengthOf[size_t(category)]);
                if (category) out.put(uint32_t(v < 0 ? v + (1 << category) - 1 : v), category);
                out.copy(d, parts[size_t(b)].acAt, parts[size_t(b)].end);
            }
            if (!written) continue;
            out.copy(d, firstOne.end, lastOne.end);
            out.finish();
            file.push_back(0xFF);
            file.push_back(0xD9);
            const int skip = (rowFrom[size_t(s)] - top) * l.unitHeight;
            const int first = rowFrom[size_t(s)] * l.unitHeight;
            const int rows = std::min(l.height, rowFrom[size_t(s) + 1] * l.unitHeight) - first;
            jpeg_decompress_struct info{};
            Errors errors;
            ok[size_t(s)] = decodeStripe(&file, &info, &errors, l.width, height, skip, rows, base, stride, first, scratch.data());
        }
    });
    for (const char b : ok)
        if (!b) return QImage();
    return image;
}

}  // namespace pictures
