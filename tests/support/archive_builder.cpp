// The archive builders and the small compressors behind them.
#include "support/archive_builder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <queue>
#include <stdexcept>

#include "support/deflate_bytes.h"

namespace ondalyre::test {
namespace {

// Builds tar, ZIP, LZH and mail test data in memory, with small compressors of its own for the
// formats that need them. The public builders write headers field by field and append packed
// bodies. For those, lz77 turns bytes into tokens, code_lengths and canonical_codes turn symbol
// counts into prefix codes, and LsbBits or MsbBits packs the bits. The static Huffman and implode
// coders walk the tokens twice, once to count and once to write, so both walks must map a token to
// the same symbol. No state outlives a call.
void put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so the bytes come out little-endian: 0x04034B50 is written as 50 4B 03 04.
void put32(Bytes& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void append(Bytes& out, const std::string& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// Works bit by bit with the reflected polynomial. The register starts as all ones and is inverted
// at the end, so empty data gives 0.
uint32_t crc32_of(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// CRC-16 with the reflected polynomial 0xA001, as LZH archives use.
uint16_t crc16_of(const Bytes& data) {
  // Unlike the CRC-32 above, this one starts at 0 and is not inverted at the end.
  uint16_t crc = 0;
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// ---- bit writers

class LsbBits {
 public:
  // Fills each byte from its lowest bit up, taking the value's lowest bit first. put(1, 1)
  // followed by put(5, 3) leaves 0x0B in the byte.
  void put(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      bits_ |= ((value >> i) & 1) << count_;
      if (++count_ == 8) flush_byte();
    }
  }
  // A partly filled last byte goes out with zeros in its upper bits. The buffer is moved out, so
  // call this once, after the last put.
  Bytes finish() {
    if (count_ > 0) flush_byte();
    return std::move(out_);
  }

 private:
  void flush_byte() {
    out_.push_back(static_cast<uint8_t>(bits_));
    bits_ = 0;
    count_ = 0;
  }
  Bytes out_;
  uint32_t bits_ = 0;
  int count_ = 0;
};

// The mirror image of LsbBits: the first bit sent ends up as the top bit of its byte, and a value
// goes out from its highest bit. put(5, 3) and then finish give 0xA0.
class MsbBits {
 public:
  void put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      bits_ = bits_ << 1 | ((value >> i) & 1);
      if (++count_ == 8) {
        out_.push_back(static_cast<uint8_t>(bits_));
        bits_ = 0;
        count_ = 0;
      }
    }
  }
  Bytes finish() {
    // Padding through put completes the byte, and put itself then stores it.
    if (count_ > 0) put(0, 8 - count_);
    return std::move(out_);
  }

 private:
  Bytes out_;
  uint32_t bits_ = 0;
  int count_ = 0;
};

// ---- codes

// Huffman code lengths (at most max_bits) for the counts; symbols with a
// count of 0 get length 0 unless every_symbol, which gives each one a code.
std::vector<int> code_lengths(std::vector<uint64_t> counts, int max_bits, bool every_symbol) {
  // Adding 1 to all counts, not just to the zeros, keeps their order while leaving none at 0.
  if (every_symbol)
    for (auto& c : counts) c = c + 1;
  // Each round builds a whole Huffman tree from the counts. If its deepest leaf exceeds max_bits,
  // the counts are flattened and the tree is built again.
  for (;;) {
    const size_t n = counts.size();
    std::vector<int> lengths(n, 0);
    using Node = std::pair<uint64_t, int>;
    // Smallest count first, and on equal counts the lower node number, so the same counts give the
    // same lengths on each run.
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    // parent[node] is the node above, or -1 at the root. Leaves take the first numbers, in symbol
    // order and without the unused symbols; joined nodes follow.
    std::vector<int> parent;
    for (size_t i = 0; i < n; ++i) {
      if (counts[i] == 0) continue;
      queue.push({counts[i], static_cast<int>(parent.size())});
      parent.push_back(-1);
    }
    std::vector<int> leaf_of_symbol(n, -1);
    {
      int leaf = 0;
      for (size_t i = 0; i < n; ++i)
        if (counts[i] != 0) leaf_of_symbol[i] = leaf++;
    }
    // A lone symbol is itself the root and would get depth 0, which means "unused" to the callers,
    // so it is given length 1.
    if (queue.size() == 1) {
      for (size_t i = 0; i < n; ++i)
        if (counts[i] != 0) lengths[i] = 1;
      return lengths;
    }
    // Joins the two lightest nodes until one root is left. With no used symbols the queue is empty
    // and all lengths stay 0.
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      const int id = static_cast<int>(parent.size());
      parent.push_back(-1);
      parent[static_cast<size_t>(a.second)] = id;
      parent[static_cast<size_t>(b.second)] = id;
      queue.push({a.first + b.first, id});
    }
    int longest = 0;
    for (size_t i = 0; i < n; ++i) {
      if (leaf_of_symbol[i] < 0) continue;
      int depth = 0;
      // The code length is the number of steps from the leaf up to the root.
      for (int at = leaf_of_symbol[i]; parent[static_cast<size_t>(at)] >= 0;
           at = parent[static_cast<size_t>(at)])
        ++depth;
      lengths[i] = depth;
      longest = std::max(longest, depth);
    }
    if (longest <= max_bits) return lengths;
    // Halving rounds up, so a used symbol keeps a count of at least 1. Repeated rounds bring the
    // counts together and the tree towards even depth: 100 and 3 become 50 and 2, then 25 and 1.
    for (auto& c : counts)
      if (c != 0) c = (c + 1) / 2;
  }
}

// Canonical codes (ordered by length, then symbol) for the lengths.
std::vector<uint32_t> canonical_codes(const std::vector<int>& lengths) {
  // For lengths 2, 1, 2 the codes are 10, 0 and 11: the short code comes first, then the counter
  // is doubled for the next length. Symbols of length 0 keep code 0, which is only a filler.
  std::vector<uint32_t> codes(lengths.size(), 0);
  uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    for (size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == len) codes[s] = code++;
    code <<= 1;
  }
  return codes;
}

// ---- LZ77 matching

struct Token {
  // Selects the valid fields: byte for a literal, length and distance for a match. The others are
  // 0.
  bool literal;
  uint8_t byte;
  int length;    // match length
  int distance;  // bytes back, 1..window
};

// Greedy matcher: at each position it takes the longest match among the recent places with the
// same three-byte hash, and the nearest one when lengths tie. Matches have min_match to max_match
// bytes and reach back at most window bytes; all else becomes literals.
std::vector<Token> lz77(const Bytes& data, int window, int min_match, int max_match) {
  std::vector<Token> tokens;
  std::vector<int> head(1 << 16, -1);
  std::vector<int> prev(data.size(), -1);
  // Reads three bytes, so i + 2 must be inside the data. Different triples can share a hash, which
  // is why the search compares the bytes themselves.
  auto hash = [&](size_t i) { return (data[i] << 8 ^ data[i + 1] << 4 ^ data[i + 2]) & 0xFFFF; };
  // Puts position i at the front of its hash chain: head holds the newest position and prev links
  // to the one before it. The last two positions have no full triple and are left out.
  auto insert = [&](size_t i) {
    if (i + 2 >= data.size()) return;
    const int h = hash(i);
    prev[i] = head[static_cast<size_t>(h)];
    head[static_cast<size_t>(h)] = static_cast<int>(i);
  };
  size_t i = 0;
  while (i < data.size()) {
    int best = 0;
    int best_distance = 0;
    if (i + 2 < data.size()) {
      // Bounds the work on repetitive data to 64 candidates for a position. The chain runs from
      // newest to oldest, so the first candidate outside the window ends the search as well.
      int chain = 64;
      for (int at = head[static_cast<size_t>(hash(i))]; at >= 0 && chain-- > 0;
           at = prev[static_cast<size_t>(at)]) {
        const int distance = static_cast<int>(i) - at;
        if (distance > window) break;
        int length = 0;
        // The compared source may run on past i, into the bytes being matched. "aaaaaa" thus
        // becomes one literal and a match of length 5 at distance 1, which a decoder must copy
        // byte by byte.
        while (length < max_match && i + static_cast<size_t>(length) < data.size() &&
               data[static_cast<size_t>(at + length)] == data[i + static_cast<size_t>(length)])
          ++length;
        if (length > best) {
          best = length;
          best_distance = distance;
        }
      }
    }
    if (best >= min_match) {
      tokens.push_back({false, 0, best, best_distance});
      // Bytes inside the match are entered too, so that later matches can start in the middle of
      // it.
      for (int k = 0; k < best; ++k) insert(i + static_cast<size_t>(k));
      i += static_cast<size_t>(best);
    } else {
      tokens.push_back({true, data[i], 0, 0});
      insert(i);
      ++i;
    }
  }
  return tokens;
}

// ---- implode

// A Shannon-Fano tree as stored: (count - 1) << 4 | (length - 1) bytes.
void write_tree(Bytes& out, const std::vector<int>& lengths) {
  // Packed apart from out because the byte in front of the tree holds the number of packed bytes
  // less one.
  Bytes packed;
  size_t i = 0;
  while (i < lengths.size()) {
    size_t run = 1;
    while (i + run < lengths.size() && run < 16 && lengths[i + run] == lengths[i]) ++run;
    // Three symbols of length 5 in a row become 0x24. A length must be 1 to 16 to fit the nibble;
    // 0 has no form here, so callers build these trees with every_symbol set.
    packed.push_back(static_cast<uint8_t>((run - 1) << 4 | static_cast<size_t>(lengths[i] - 1)));
    i += run;
  }
  out.push_back(static_cast<uint8_t>(packed.size() - 1));
  append(out, packed);
}

// Sends a code inverted, most significant bit first.
void put_inverted(LsbBits& bits, uint32_t code, int length) {
  // Bits go one at a time because LsbBits would send a value's lowest bit first. Code 10 of length
  // 2 goes out as 0, then 1.
  for (int i = length - 1; i >= 0; --i) bits.put(((code >> i) & 1) ^ 1, 1);
}

// ---- LZH static Huffman

void put_length(MsbBits& bits, int length) {
  // Lengths 0 to 6 take three bits. From 7 on, 111 is followed by a 1 for each step above 7 and a
  // closing 0, so 9 is sent as 111110.
  if (length < 7) {
    bits.put(static_cast<uint32_t>(length), 3);
    return;
  }
  bits.put(7, 3);
  for (int k = 7; k < length; ++k) bits.put(1, 1);
  bits.put(0, 1);
}

// A table of code lengths in the temporary-table form; `special` as the
// reader's (3 for the temporary table, -1 for the others).
void write_pt_lengths(MsbBits& bits, const std::vector<int>& lengths, int count_bits, int special) {
  int used = 0;
  int last = 0;
  for (size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i] != 0) {
      ++used;
      last = static_cast<int>(i);
    }
  // With one symbol, or none, a count of 0 is followed by the symbol itself. The reader then takes
  // that symbol without reading bits, so the callers must send no code bits for it.
  if (used <= 1) {
    bits.put(0, count_bits);
    bits.put(static_cast<uint32_t>(last), count_bits);
    return;
  }
  // Lengths after the last used symbol are not sent; the reader gets n and takes the rest as 0.
  const int n = last + 1;
  bits.put(static_cast<uint32_t>(n), count_bits);
  int i = 0;
  while (i < n) {
    put_length(bits, lengths[static_cast<size_t>(i++)]);
    // i has already moved on, so with special 3 this runs right after the third length. Two bits
    // tell how many of the next lengths, up to three, are 0 and left out. They are sent even if no
    // lengths follow; -1 is not reached by i.
    if (i == special) {
      int zeros = 0;
      while (zeros < 3 && i + zeros < n && lengths[static_cast<size_t>(i + zeros)] == 0) ++zeros;
      bits.put(static_cast<uint32_t>(zeros), 2);
      i += zeros;
    }
  }
}

// One step in sending the literal/length table: a code of the temporary table and, for runs of
// zeros, a raw field of extra_bits bits.
struct LengthCode {
  int code;
  int extra_bits;
  int extra;
};

// The literal/length table's lengths as codes of the temporary table.
std::vector<LengthCode> code_length_codes(const std::vector<int>& lengths, int n) {
  std::vector<LengthCode> out;
  int i = 0;
  while (i < n) {
    if (lengths[static_cast<size_t>(i)] != 0) {
      // Codes 0 to 2 are kept for runs of zeros, so a length is shifted up by 2. Length 16 becomes
      // 18, the highest of the 19 codes.
      out.push_back({lengths[static_cast<size_t>(i)] + 2, 0, 0});
      ++i;
      continue;
    }
    int run = 0;
    while (i + run < n && lengths[static_cast<size_t>(i + run)] == 0) ++run;
    i += run;
    while (run > 0) {
      if (run <= 2) {
        out.push_back({0, 0, 0});
        --run;
      } else if (run <= 18) {
        // Code 1 covers runs of 3 to 18 zeros in four extra bits, so a run of 10 is sent as 7.
        out.push_back({1, 4, run - 3});
        run = 0;
      } else if (run == 19) {
        // 19 zeros are one too many for code 1 and one too few for code 2, so they go out as a
        // single zero and a run of 18.
        out.push_back({0, 0, 0});
        out.push_back({1, 4, 15});
        run = 0;
      } else {
        // Code 2 holds 20 to 531 zeros in nine bits; a longer run goes round the loop again.
        const int take = std::min(run, 20 + 511);
        out.push_back({2, 9, take - 20});
        run -= take;
      }
    }
  }
  return out;
}

// Gives the distance class used by lh_static: 0 for 0, 1 for 1, 3 for 5.
int bit_count(int value) {
  int n = 0;
  while (value > 0) {
    ++n;
    value >>= 1;
  }
  return n;
}

// Writes blocks, each with a token count, three code tables (temporary, literal/length, distance)
// and the coded tokens. The tables are rebuilt for each block from its own counts. Empty data
// gives no blocks and no bytes.
Bytes lh_static(const Bytes& data, int dictionary_bits, int distance_codes, int count_bits) {
  const int window = 1 << dictionary_bits;
  // Distances stay below the window size, so distance - 1 fits in dictionary_bits bits and its
  // class stays within distance_codes.
  const std::vector<Token> tokens = lz77(data, window - 1, 3, 256);
  MsbBits bits;
  size_t at = 0;
  while (at < tokens.size()) {
    // The count is stored in 16 bits, so a block holds at most 65535 tokens.
    const size_t block = std::min<size_t>(tokens.size() - at, 0xFFFF);
    // 256 literals and the match lengths 3 to 256. Adding 253 puts length 3 at symbol 256 and
    // length 256 at symbol 509.
    std::vector<uint64_t> c_counts(510, 0);
    std::vector<uint64_t> p_counts(static_cast<size_t>(distance_codes), 0);
    for (size_t k = at; k < at + block; ++k) {
      const Token& t = tokens[k];
      if (t.literal) {
        ++c_counts[t.byte];
      } else {
        ++c_counts[static_cast<size_t>(t.length + 253)];
        ++p_counts[static_cast<size_t>(bit_count(t.distance - 1))];
      }
    }
    const std::vector<int> c_lengths = code_lengths(c_counts, 16, false);
    std::vector<int> p_lengths = code_lengths(p_counts, 16, false);
    bool any_p = false;
    for (uint64_t c : p_counts) any_p = any_p || c != 0;
    if (!any_p) p_lengths.assign(p_lengths.size(), 0);
    const std::vector<uint32_t> c_codes = canonical_codes(c_lengths);
    const std::vector<uint32_t> p_codes = canonical_codes(p_lengths);

    int c_used = 0;
    int c_last = 0;
    for (int s = 0; s < 510; ++s)
      if (c_lengths[static_cast<size_t>(s)] != 0) {
        ++c_used;
        c_last = s;
      }
    bits.put(static_cast<uint32_t>(block), 16);
    if (c_used <= 1) {
      // One code: the temporary table is empty and the code takes no bits.
      bits.put(0, 5);
      bits.put(0, 5);
      bits.put(0, 9);
      bits.put(static_cast<uint32_t>(c_last), 9);
    } else {
      // Only lengths up to the last used symbol are coded, and c_last + 1 is sent below so that
      // the reader knows where to stop.
      const std::vector<LengthCode> lc = code_length_codes(c_lengths, c_last + 1);
      std::vector<uint64_t> t_counts(19, 0);
      for (const LengthCode& x : lc) ++t_counts[static_cast<size_t>(x.code)];
      const std::vector<int> t_lengths = code_lengths(t_counts, 16, false);
      const std::vector<uint32_t> t_codes = canonical_codes(t_lengths);
      int t_used = 0;
      for (int l : t_lengths) t_used += l != 0;
      write_pt_lengths(bits, t_lengths, 5, 3);
      bits.put(static_cast<uint32_t>(c_last + 1), 9);
      for (const LengthCode& x : lc) {
        // When the temporary table has a single code, it takes no bits in the stream, but the
        // extra bits of a zero run are still needed.
        if (t_used > 1)
          bits.put(t_codes[static_cast<size_t>(x.code)], t_lengths[static_cast<size_t>(x.code)]);
        if (x.extra_bits) bits.put(static_cast<uint32_t>(x.extra), x.extra_bits);
      }
    }
    int p_used = 0;
    for (int l : p_lengths) p_used += l != 0;
    write_pt_lengths(bits, p_lengths, count_bits, -1);
    for (size_t k = at; k < at + block; ++k) {
      const Token& t = tokens[k];
      const int c = t.literal ? t.byte : t.length + 253;
      if (c_used > 1) bits.put(c_codes[static_cast<size_t>(c)], c_lengths[static_cast<size_t>(c)]);
      if (t.literal) continue;
      const int d = t.distance - 1;
      const int n = bit_count(d);
      if (p_used > 1) bits.put(p_codes[static_cast<size_t>(n)], p_lengths[static_cast<size_t>(n)]);
      // The class gives the top bit, so only the bits below it follow. d = 5 has class 3 and sends
      // 1 in two bits; d = 0 and d = 1 need none.
      if (n > 1) bits.put(static_cast<uint32_t>(d - (1 << (n - 1))), n - 1);
    }
    at += block;
  }
  return bits.finish();
}

// The adaptive Huffman tree of -lh1-, as the LZHUF coder keeps it: leaves
// are sons numbered from kT, a node's sons are son and son + 1.
class AdaptiveTree {
 public:
  // 314 symbols are 256 literals and the match lengths 3 to 60. A full binary tree over them has
  // 627 nodes, with the root last at 626.
  static constexpr int kN = 314, kT = 2 * kN - 1, kR = kT - 1;
  // Starts with a count of 1 for each leaf and joins neighbours in pairs up to the root. Nodes are
  // thus stored in rising order of frequency, the order that update and reconst must keep.
  AdaptiveTree() {
    for (int i = 0; i < kN; ++i) {
      freq_[i] = 1;
      son_[i] = i + kT;
      prnt_[i + kT] = i;
    }
    for (int i = 0, j = kN; j <= kR; i += 2, ++j) {
      freq_[j] = freq_[i] + freq_[i + 1];
      son_[j] = i;
      prnt_[i] = prnt_[i + 1] = j;
    }
    // A sentinel above any count the root can reach: it stops update's search for a swap partner
    // at the end of the table.
    freq_[kT] = 0xFFFF;
    // Parent 0 marks the root and ends the climb in update.
    prnt_[kR] = 0;
  }
  // The code is read from the tree as it stands before this symbol is counted. A decoder that
  // counts after decoding then holds the same tree at each step.
  void encode(MsbBits& bits, int c) {
    std::vector<int> path;  // from the leaf up
    int k = prnt_[c + kT];
    do {
      // Siblings sit at an even index and the odd one after it, so the low bit tells which son
      // this is. The path is gathered from the leaf up and must be sent reversed.
      path.push_back(k & 1);
      k = prnt_[k];
    } while (k != kR);
    for (auto it = path.rbegin(); it != path.rend(); ++it) bits.put(static_cast<uint32_t>(*it), 1);
    update(c);
  }

 private:
  void reconst() {
    // Moves the leaves to the front in their old order, with counts halved and rounded up so that
    // none falls to 0.
    int j = 0;
    for (int i = 0; i < kT; ++i)
      if (son_[i] >= kT) {
        freq_[j] = (freq_[i] + 1) / 2;
        son_[j] = son_[i];
        ++j;
      }
    for (int i = 0, n = kN; n < kT; i += 2, ++n) {
      const uint32_t f = freq_[i] + freq_[i + 1];
      // Looks back from the end for the place where the new node keeps the frequencies sorted,
      // then shifts the heavier nodes up by one to make room.
      int k = n - 1;
      while (f < freq_[k]) --k;
      ++k;
      std::memmove(&freq_[k + 1], &freq_[k], sizeof(freq_[0]) * static_cast<size_t>(n - k));
      std::memmove(&son_[k + 1], &son_[k], sizeof(son_[0]) * static_cast<size_t>(n - k));
      freq_[k] = f;
      son_[k] = i;
    }
    // The shifts moved the nodes, so the parent links are derived afresh from the sons. An inner
    // node stands for a pair, and both sons get the same parent.
    for (int i = 0; i < kT; ++i) {
      const int k = son_[i];
      prnt_[k] = i;
      if (k < kT) prnt_[k + 1] = i;
    }
  }
  void update(int c) {
    // Halves the counts before the root passes 0x8000, which also keeps them below the sentinel.
    if (freq_[kR] == 0x8000) reconst();
    c = prnt_[c + kT];
    do {
      const uint32_t k = ++freq_[c];
      int l = c + 1;
      // The raised node would break the sorted order, so it changes places with the last node
      // lighter than its new count. With counts 1 1 1 1 2, raising node 0 swaps it with node 3 and
      // gives 1 1 1 2 2.
      if (k > freq_[l]) {
        while (k > freq_[++l]) {
        }
        --l;
        freq_[c] = freq_[l];
        freq_[l] = k;
        const int i = son_[c];
        prnt_[i] = l;
        if (i < kT) prnt_[i + 1] = l;
        const int j = son_[l];
        son_[l] = i;
        prnt_[j] = c;
        if (j < kT) prnt_[j + 1] = c;
        son_[c] = j;
        // The symbol now lives at l, so the climb must go on from there.
        c = l;
      }
    } while ((c = prnt_[c]) != 0);
  }
  uint32_t freq_[kT + 1] = {};
  int prnt_[kT + kN] = {};
  int son_[kT] = {};
};

Bytes lh1(const Bytes& data) {
  // Distances up to 4096 make d at most 4095, so d >> 6 stays within the 64 entries of the fixed
  // table below.
  const std::vector<Token> tokens = lz77(data, 4096, 3, 60);
  std::vector<int> upper_lengths(64);
  // The upper six bits of a distance use this fixed code, with shorter codes for near matches; no
  // table is sent. d = 100 is upper part 1, coded in four bits, and then 36 in six raw bits.
  for (int i = 0; i < 64; ++i)
    upper_lengths[static_cast<size_t>(i)] = i < 1    ? 3
                                            : i < 4  ? 4
                                            : i < 12 ? 5
                                            : i < 24 ? 6
                                            : i < 48 ? 7
                                                     : 8;
  const std::vector<uint32_t> upper_codes = canonical_codes(upper_lengths);
  AdaptiveTree tree;
  MsbBits bits;
  for (const Token& t : tokens) {
    if (t.literal) {
      tree.encode(bits, t.byte);
      continue;
    }
    tree.encode(bits, t.length + 253);
    const int d = t.distance - 1;
    bits.put(upper_codes[static_cast<size_t>(d >> 6)], upper_lengths[static_cast<size_t>(d >> 6)]);
    bits.put(static_cast<uint32_t>(d & 63), 6);
  }
  return bits.finish();
}

Bytes lzs(const Bytes& data) {
  const std::vector<Token> tokens = lz77(data, 2047, 2, 17);
  MsbBits bits;
  // Matches are stored as places in the reader's ring buffer, not as distances, so the output
  // position has to be tracked.
  size_t pos = 0;
  for (const Token& t : tokens) {
    if (t.literal) {
      bits.put(1, 1);
      bits.put(t.byte, 8);
      ++pos;
      continue;
    }
    const uint32_t source = static_cast<uint32_t>(pos - static_cast<size_t>(t.distance));
    bits.put(0, 1);
    // Output byte 0 lies 17 places before the end of the 2048-byte ring, so source 0 is stored as
    // 2031 and source 17 as 0.
    bits.put((source - 17) & 0x7FF, 11);
    bits.put(static_cast<uint32_t>(t.length - 2), 4);
    pos += static_cast<size_t>(t.length);
  }
  return bits.finish();
}

Bytes lz5(const Bytes& data) {
  const std::vector<Token> tokens = lz77(data, 4095, 3, 18);
  Bytes out;
  size_t pos = 0;
  for (size_t k = 0; k < tokens.size(); k += 8) {
    uint8_t flags = 0;
    // The flag byte comes before its up to eight items but is known only after them, so the items
    // wait here. Bit j is set when item j is a literal.
    Bytes group;
    for (size_t j = 0; j < 8 && k + j < tokens.size(); ++j) {
      const Token& t = tokens[k + j];
      if (t.literal) {
        flags |= static_cast<uint8_t>(1 << j);
        group.push_back(t.byte);
        ++pos;
        continue;
      }
      // The ring has 4096 places and output byte 0 lies 18 before its end: source 0 gives 4078, or
      // 0xFEE. With length 5 the two bytes are EE and F2, the high nibble of the second holding
      // the top four bits of the place.
      const uint32_t where =
          (static_cast<uint32_t>(pos - static_cast<size_t>(t.distance)) - 18) & 0xFFF;
      group.push_back(static_cast<uint8_t>(where));
      group.push_back(
          static_cast<uint8_t>((where >> 4 & 0xF0) | static_cast<uint32_t>(t.length - 3)));
      pos += static_cast<size_t>(t.length);
    }
    out.push_back(flags);
    append(out, group);
  }
  return out;
}

// ---- text encodings

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBinHex[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

// Turns three bytes into four characters. A tail of one or two bytes gives two or three
// characters, filled up with '=' only if pad is set: "M" in base64 is "TQ==". A line of 0 means no
// line breaks.
std::string six_bit_text(const Bytes& data, const char* alphabet, bool pad, size_t line) {
  std::string out;
  size_t column = 0;
  auto emit = [&](char c) {
    out += c;
    // The break follows the last character of a full line at once, so text that ends on a full
    // line already ends in a newline.
    if (line && ++column == line) {
      out += '\n';
      column = 0;
    }
  };
  for (size_t i = 0; i < data.size(); i += 3) {
    const uint32_t a = data[i];
    const uint32_t b = i + 1 < data.size() ? data[i + 1] : 0;
    const uint32_t c = i + 2 < data.size() ? data[i + 2] : 0;
    const uint32_t v = a << 16 | b << 8 | c;
    emit(alphabet[v >> 18 & 63]);
    emit(alphabet[v >> 12 & 63]);
    if (i + 1 < data.size())
      emit(alphabet[v >> 6 & 63]);
    else if (pad)
      emit('=');
    if (i + 2 < data.size())
      emit(alphabet[v & 63]);
    else if (pad)
      emit('=');
  }
  return out;
}

uint16_t binhex_crc(const Bytes& data) {
  uint32_t crc = 0;
  auto feed = [&](uint8_t byte) {
    for (int i = 7; i >= 0; --i) {
      const bool top = crc & 0x8000;
      crc = ((crc << 1) | ((byte >> i) & 1)) & 0xFFFF;
      if (top) crc ^= 0x1021;
    }
  };
  for (uint8_t b : data) feed(b);
  // Message bits enter at the bottom of the register, so two zero bytes are needed to push the
  // last 16 bits through. Empty data gives 0.
  feed(0);
  feed(0);
  return static_cast<uint16_t>(crc);
}

}  // namespace

Bytes bytes_of_text(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string text_of_bytes(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The same size and seed give the same bytes, since the mix of repeats, fixed words and noise
// comes from a small generator run on unsigned wrap-around. It gives the compressors both matches
// and literals.
Bytes sample_data(size_t size, uint32_t seed) {
  Bytes out;
  out.reserve(size);
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  static const char* words[] = {"MThd", "MTrk", "tone ", "bank 0\n", "\x90\x3C\x64", "\xFF\x2F"};
  while (out.size() < size) {
    const uint32_t pick = next() % 8;
    // Until there are more than 16 bytes to copy from, picks 0 to 2 fall through to the words.
    if (pick < 3 && out.size() > 16) {
      // A repeat of something earlier.
      const size_t back = 1 + next() % std::min<size_t>(out.size(), 9000);
      // The length may exceed back: bytes are copied one by one, so the copy then repeats its own
      // start. back goes up to 9000, farther than the 8192-byte implode window.
      const size_t length = 2 + next() % 300;
      for (size_t k = 0; k < length && out.size() < size; ++k)
        out.push_back(out[out.size() - back]);
    } else if (pick < 5) {
      const char* w = words[next() % 6];
      for (const char* c = w; *c && out.size() < size; ++c) out.push_back(static_cast<uint8_t>(*c));
    } else {
      const size_t length = 1 + next() % 40;
      for (size_t k = 0; k < length && out.size() < size; ++k)
        out.push_back(static_cast<uint8_t>(next()));
    }
  }
  return out;
}

// ---- tar

Bytes tar_archive(const std::vector<TarMember>& members, bool prefix128) {
  Bytes out;
  if (prefix128) out.assign(128, 0);
  for (const TarMember& m : members) {
    std::array<uint8_t, 512> h{};
    std::memcpy(h.data(), m.name.data(), std::min<size_t>(m.name.size(), 100));
    std::snprintf(reinterpret_cast<char*>(&h[100]), 8, "%07o", 0644);
    std::snprintf(reinterpret_cast<char*>(&h[108]), 8, "%07o", 0);
    std::snprintf(reinterpret_cast<char*>(&h[116]), 8, "%07o", 0);
    // declared_size lets a test put a size in the header that differs from the data, which is
    // still written whole.
    const long size = m.declared_size >= 0 ? m.declared_size : static_cast<long>(m.data.size());
    std::snprintf(reinterpret_cast<char*>(&h[124]), 12, "%011lo", static_cast<unsigned long>(size));
    std::snprintf(reinterpret_cast<char*>(&h[136]), 12, "%011o", 0);
    h[156] = static_cast<uint8_t>(m.type);
    // The literal is split because "\000" would be read as a single octal escape and lose the
    // version digits.
    std::memcpy(&h[257],
                "ustar\0"
                "00",
                8);
    // The checksum is taken with its own field counted as spaces, so the field is blanked before
    // the sum. Six digits and a NUL then overwrite all but the last space.
    std::memset(&h[148], ' ', 8);
    unsigned sum = 0;
    for (uint8_t b : h) sum += b;
    std::snprintf(reinterpret_cast<char*>(&h[148]), 8, "%06o", sum);
    out.insert(out.end(), h.begin(), h.end());
    append(out, m.data);
    // Pads to whole 512-byte blocks, counted without the 128-byte prefix. A header and 700 data
    // bytes make 1212, padded to 1536.
    out.resize((out.size() - (prefix128 ? 128 : 0) + 511) / 512 * 512 + (prefix128 ? 128 : 0), 0);
  }
  // Two zero blocks mark the end of the archive.
  out.resize(out.size() + 1024, 0);
  return out;
}

// ---- ZIP

Bytes implode_bytes(const Bytes& data, bool literal_tree, bool window_8k) {
  // A distance is split into raw low bits and a coded high part. Seven bits for 8K and six for 4K
  // both leave a high part of 0 to 63, matching the 64-symbol tree.
  const int low_bits = window_8k ? 7 : 6;
  const int min_match = literal_tree ? 3 : 2;
  const int window = window_8k ? 8192 : 4096;
  // The longest match is what the length code can express: symbol 63 plus the largest 8-bit extra.
  const std::vector<Token> tokens = lz77(data, window, min_match, min_match + 63 + 255);
  std::vector<uint64_t> lit_counts(256, 0), len_counts(64, 0), dist_counts(64, 0);
  for (const Token& t : tokens) {
    if (t.literal) {
      ++lit_counts[t.byte];
      continue;
    }
    ++len_counts[static_cast<size_t>(std::min(t.length - min_match, 63))];
    ++dist_counts[static_cast<size_t>((t.distance - 1) >> low_bits)];
  }
  const std::vector<int> lit_lengths = code_lengths(lit_counts, 16, true);
  const std::vector<int> len_lengths = code_lengths(len_counts, 16, true);
  const std::vector<int> dist_lengths = code_lengths(dist_counts, 16, true);
  const std::vector<uint32_t> lit_codes = canonical_codes(lit_lengths);
  const std::vector<uint32_t> len_codes = canonical_codes(len_lengths);
  const std::vector<uint32_t> dist_codes = canonical_codes(dist_lengths);
  Bytes out;
  if (literal_tree) write_tree(out, lit_lengths);
  write_tree(out, len_lengths);
  write_tree(out, dist_lengths);
  LsbBits bits;
  for (const Token& t : tokens) {
    if (t.literal) {
      bits.put(1, 1);
      if (literal_tree)
        put_inverted(bits, lit_codes[t.byte], lit_lengths[t.byte]);
      else
        bits.put(t.byte, 8);
      continue;
    }
    bits.put(0, 1);
    const int d = t.distance - 1;
    // A match goes out as flag 0, raw low distance bits, coded high part, coded length and, for
    // symbol 63, the extra byte. The reader depends on this order.
    bits.put(static_cast<uint32_t>(d & ((1 << low_bits) - 1)), low_bits);
    const size_t high = static_cast<size_t>(d >> low_bits);
    put_inverted(bits, dist_codes[high], dist_lengths[high]);
    const int l = t.length - min_match;
    const size_t code = static_cast<size_t>(std::min(l, 63));
    put_inverted(bits, len_codes[code], len_lengths[code]);
    // With a minimum of 3, length 70 gives l = 67: symbol 63 and an extra of 4. Length 66 also
    // needs the extra byte, with value 0.
    if (l >= 63) bits.put(static_cast<uint32_t>(l - 63), 8);
  }
  append(out, bits.finish());
  return out;
}

Bytes zip_archive(const std::vector<ZipMember>& members) {
  Bytes out;
  Bytes central;
  for (const ZipMember& m : members) {
    // Methods other than deflate and implode keep the data as it is, under the method number
    // given.
    Bytes stored = m.data;
    uint32_t flags = 0;
    if (m.method == ZIP_DEFLATE) {
      stored = deflate_bytes(m.data.data(), m.data.size(), 6, -15);
    } else if (m.method == ZIP_IMPLODE) {
      stored = implode_bytes(m.data, m.implode_literal_tree, m.implode_8k);
      // These bits tell the reader how many trees to expect and how wide the raw distance part is,
      // so they must agree with the arguments to implode_bytes.
      flags = (m.implode_literal_tree ? 4 : 0) | (m.implode_8k ? 2 : 0);
    }
    // Taken before the local header is written, as the central directory entry must point to its
    // first byte.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t compsize = static_cast<uint32_t>(
        m.declared_compsize >= 0 ? m.declared_compsize : static_cast<long>(stored.size()));
    const uint32_t size = static_cast<uint32_t>(
        m.declared_size >= 0 ? m.declared_size : static_cast<long>(m.data.size()));
    const uint32_t crc = crc32_of(m.data);
    const uint32_t version = m.method == ZIP_IMPLODE ? 10 : 20;
    // Bit 3 announces that CRC and sizes follow the data. The local header then has zeros for
    // them, while the central entry below still gets the values.
    if (m.sizes_after) flags |= 8;
    put32(out, 0x04034B50);
    put16(out, version);
    put16(out, flags);
    put16(out, static_cast<uint32_t>(m.method));
    put16(out, 0);       // time
    put16(out, 0x5A21);  // date
    put32(out, m.sizes_after ? 0 : crc);
    put32(out, m.sizes_after ? 0 : compsize);
    put32(out, m.sizes_after ? 0 : size);
    put16(out, static_cast<uint32_t>(m.name.size()));
    put16(out, 4);
    append(out, m.name);
    put16(out, 0xCAFE);  // an extra field the lister must step over
    put16(out, 0);
    append(out, stored);
    if (m.sizes_after) {
      if (m.descriptor_signature) put32(out, 0x08074B50);
      put32(out, crc);
      put32(out, compsize);
      put32(out, size);
    }

    put32(central, 0x02014B50);
    put16(central, 0x0314);
    put16(central, version);
    put16(central, flags);
    put16(central, static_cast<uint32_t>(m.method));
    put16(central, 0);
    put16(central, 0x5A21);
    put32(central, crc);
    put32(central, compsize);
    put32(central, size);
    put16(central, static_cast<uint32_t>(m.name.size()));
    // The central entry has no extra field although the local header has four bytes of one, so the
    // start of the data must be worked out from the local header.
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    append(central, m.name);
  }
  // The directory follows the last member; the end record needs its offset and size to lead a
  // reader back to it.
  const uint32_t central_offset = static_cast<uint32_t>(out.size());
  append(out, central);
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(members.size()));
  put16(out, static_cast<uint32_t>(members.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

// ---- LZH

Bytes lzh_compress(const Bytes& data, const std::string& method) {
  if (method == "-lh1-") return lh1(data);
  // The number of distance codes is the dictionary bits plus one, as classes start at 0. For -lh6-
  // the table can have 16 entries, a count that no longer fits in four bits, hence the 5.
  if (method == "-lh4-") return lh_static(data, 12, 13, 4);
  if (method == "-lh5-") return lh_static(data, 13, 14, 4);
  if (method == "-lh6-") return lh_static(data, 15, 16, 5);
  if (method == "-lzs-") return lzs(data);
  if (method == "-lz5-") return lz5(data);
  return data;  // -lh0-, -lz4- and ids this file does not compress
}

Bytes lzh_archive(const std::vector<LzhMember>& members) {
  Bytes out;
  for (const LzhMember& m : members) {
    // With raw set the data goes in unpacked under the stated method, and CRC and original size
    // are those of the raw bytes.
    const Bytes packed = m.raw ? m.data : lzh_compress(m.data, m.method);
    const uint16_t crc = crc16_of(m.data);
    const uint32_t original = static_cast<uint32_t>(m.data.size());
    std::string directory = m.directory;
    for (char& c : directory)
      if (c == '/') c = static_cast<char>(0xFF);
    if (!directory.empty() && static_cast<unsigned char>(directory.back()) != 0xFF)
      directory += static_cast<char>(0xFF);
    // Extended headers: each record is its type and body, followed by the
    // size of the next record (0 after the last).
    std::vector<Bytes> records;
    auto add_ext = [&](uint8_t type, const std::string& body) {
      Bytes r;
      r.push_back(type);
      append(r, body);
      records.push_back(std::move(r));
    };
    // Level 2 has no name field in its base header, so the name travels in a type 1 record. Level
    // 1 keeps the name in the base header and uses a record only for the directory.
    if (m.level == 2) add_ext(1, m.name);
    if (m.level >= 1 && !directory.empty()) add_ext(2, directory);
    Bytes chain;
    for (size_t r = 0; r < records.size(); ++r) {
      append(chain, records[r]);
      // The size counts the record and the two size bytes after it: type plus "a.mid" is 6 bytes,
      // given as 8. The first record's size has no record before it and goes in the base header.
      put16(chain, r + 1 < records.size() ? static_cast<uint32_t>(records[r + 1].size() + 2) : 0);
    }
    const uint32_t first_ext = records.empty() ? 0 : static_cast<uint32_t>(records[0].size() + 2);
    const uint32_t packed_size = static_cast<uint32_t>(
        m.declared_packed >= 0 ? m.declared_packed : static_cast<long>(packed.size()));
    Bytes h;
    if (m.level == 0 || m.level == 1) {
      const std::string name =
          m.level == 0 && !m.directory.empty() ? m.directory + "\\" + m.name : m.name;
      h.push_back(0);
      h.push_back(0);
      append(h, m.method.substr(0, 5));
      // Level 1 counts the extended headers in the packed size.
      put32(h, packed_size + (m.level == 1 ? static_cast<uint32_t>(chain.size()) : 0));
      put32(h, original);
      put32(h, 0x5A210000);
      h.push_back(0x20);
      h.push_back(static_cast<uint8_t>(m.level));
      h.push_back(static_cast<uint8_t>(name.size()));
      append(h, name);
      put16(h, crc);
      if (m.level == 1) {
        h.push_back(static_cast<uint8_t>(m.os_id));
        put16(h, first_ext);
      }
      // Size and checksum skip their own two bytes. Both are set before the chain is appended, so
      // neither covers the extended headers.
      h[0] = static_cast<uint8_t>(h.size() - 2);
      unsigned sum = 0;
      for (size_t i = 2; i < h.size(); ++i) sum += h[i];
      h[1] = static_cast<uint8_t>(sum);
      append(h, chain);
    } else {
      put16(h, 0);  // total size, set below
      append(h, m.method.substr(0, 5));
      put32(h, packed_size);
      put32(h, original);
      put32(h, 0x60000000);
      h.push_back(0x20);
      h.push_back(2);
      put16(h, crc);
      h.push_back(static_cast<uint8_t>(m.os_id));
      put16(h, first_ext);
      append(h, chain);
      if ((h.size() & 0xFF) == 0) h.push_back(0);  // a low size byte of 0 would end the archive
      // For level 2 the 16-bit size spans the whole header, its own two bytes, the chain and the
      // padding included, so it is set last.
      h[0] = static_cast<uint8_t>(h.size());
      h[1] = static_cast<uint8_t>(h.size() >> 8);
    }
    append(out, h);
    append(out, packed);
  }
  // A header size of 0 ends the archive.
  out.push_back(0);
  return out;
}

// ---- mail

std::string base64_text(const Bytes& data) { return six_bit_text(data, kBase64, true, 76) + "\n"; }

std::string qp_text(const Bytes& data) {
  std::string out;
  size_t column = 0;
  static const char hex[] = "0123456789ABCDEF";
  for (uint8_t b : data) {
    std::string piece;
    if ((b >= 33 && b <= 126 && b != '=') || b == ' ') {
      piece = std::string(1, static_cast<char>(b));
    } else if (b == '\n') {
      // A newline in the data becomes a real line break and starts the column count again.
      out += "\n";
      column = 0;
      continue;
    } else {
      piece = std::string("=") + hex[b >> 4] + hex[b & 15];
    }
    // Leaves room for the '=' of a soft break, so lines stay within 76 characters and a =XX group
    // is not split.
    if (column + piece.size() > 75) {
      out += "=\n";
      column = 0;
    }
    out += piece;
    column += piece.size();
  }
  // The closing soft break ends the text line without adding a newline to the decoded data.
  return out + "=\n";
}

std::string uuencode_text(const std::string& name, const Bytes& data) {
  std::string out = "begin 644 " + name + "\n";
  // Zero is written as a backquote instead of the space that adding 32 would give.
  auto ch = [](uint32_t v) { return static_cast<char>(v == 0 ? '`' : v + 32); };
  for (size_t i = 0; i < data.size(); i += 45) {
    const size_t n = std::min<size_t>(45, data.size() - i);
    // The first character gives the number of data bytes in the line: 45 becomes 'M'. A short last
    // group still has four characters, and this count tells the reader which bytes to drop.
    out += ch(static_cast<uint32_t>(n));
    for (size_t k = 0; k < n; k += 3) {
      const uint32_t a = data[i + k];
      const uint32_t b = k + 1 < n ? data[i + k + 1] : 0;
      const uint32_t c = k + 2 < n ? data[i + k + 2] : 0;
      out += ch(a >> 2);
      out += ch((a << 4 | b >> 4) & 63);
      out += ch((b << 2 | c >> 6) & 63);
      out += ch(c & 63);
    }
    out += "\n";
  }
  return out + "`\nend\n";
}

std::string binhex_text(const std::string& name, const Bytes& data) {
  Bytes header;
  header.push_back(static_cast<uint8_t>(name.size()));
  append(header, name);
  header.push_back(0);
  append(header, std::string("MidiOnda"));
  put16(header, 0);
  // BinHex lengths and CRCs are big-endian, unlike what put16 and put32 write.
  auto put32be = [](Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  };
  put32be(header, static_cast<uint32_t>(data.size()));
  put32be(header, 0);
  Bytes file = header;
  uint16_t crc = binhex_crc(header);
  file.push_back(static_cast<uint8_t>(crc >> 8));
  file.push_back(static_cast<uint8_t>(crc));
  append(file, data);
  crc = binhex_crc(data);
  file.push_back(static_cast<uint8_t>(crc >> 8));
  file.push_back(static_cast<uint8_t>(crc));
  // The second fork has length 0, but its CRC is still written; over no data it is 0.
  crc = binhex_crc(Bytes{});
  file.push_back(static_cast<uint8_t>(crc >> 8));
  file.push_back(static_cast<uint8_t>(crc));
  // Runs of three or more and the marker byte itself are coded.
  Bytes coded;
  for (size_t i = 0; i < file.size();) {
    const uint8_t b = file[i];
    // Handled before runs are counted, so repeated 0x90 bytes are each coded as 90 00 and do not
    // form a run.
    if (b == 0x90) {
      coded.push_back(0x90);
      coded.push_back(0);
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < file.size() && file[i + run] == b && run < 255) ++run;
    coded.push_back(b);
    // Five bytes of 41 become 41 90 05. The count is a single byte, so runs end at 255. Shorter
    // repeats are written one byte a round, as coding them would save nothing.
    if (run >= 3) {
      coded.push_back(0x90);
      coded.push_back(static_cast<uint8_t>(run));
    } else {
      run = 1;
    }
    i += run;
  }
  return "(This file must be converted with BinHex 4.0)\n:" +
         six_bit_text(coded, kBinHex, false, 64) + ":\n";
}

// Joins the parts into one multipart message. The boundary is not checked against the parts, so
// the caller must choose one that does not occur in their text.
std::string mime_mail(const std::vector<MailPart>& parts, const std::string& boundary) {
  std::string out =
      "From: player@example.org\nSubject: songs\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed;\n boundary=\"" +
      boundary + "\"\n\nThis is a multi-part message in MIME format.\n\n--" + boundary +
      "\nContent-Type: text/plain\n\nHere are the songs.\n";
  for (const MailPart& p : parts) {
    out += "--" + boundary + "\n";
    // These two kinds carry their encoding in the text itself, so no transfer encoding is
    // declared. For uuencode-plain the file name appears only in the "begin" line.
    if (p.encoding == "binhex" || p.encoding == "uuencode-plain") {
      out += "Content-Type: text/plain\n";
      if (p.encoding == "binhex")
        out += "Content-Disposition: attachment; filename=\"" + p.filename + "\"\n";
      out += "\n";
      out += p.encoding == "binhex" ? binhex_text(p.filename, p.data)
                                    : uuencode_text(p.filename, p.data);
      continue;
    }
    out += "Content-Type: application/octet-stream\n";
    out += "Content-Transfer-Encoding: " + p.encoding + "\n";
    if (!p.filename.empty())
      out += "Content-Disposition: attachment;\n\tfilename=\"" + p.filename + "\"\n";
    out += "\n";
    if (p.encoding == "base64")
      out += base64_text(p.data);
    else if (p.encoding == "quoted-printable")
      out += qp_text(p.data);
    else if (p.encoding == "X-uuencode")
      out += uuencode_text(p.filename, p.data);
    else
      out += std::string(p.data.begin(), p.data.end()) + "\n";
  }
  return out + "--" + boundary + "--\n";
}

}  // namespace ondalyre::test
