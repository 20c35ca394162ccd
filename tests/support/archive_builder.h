#pragma once
// Archives written in code, for what no installed tool writes and for the
// bytes a test wants to lie about: tar (ustar headers), ZIP local headers
// with stored, deflate or imploded data, LZH archives of header levels 0 to
// 2 with stored, adaptive-Huffman (-lh1-), static-Huffman (-lh4-, -lh5-,
// -lh6-) and LArc (-lzs-, -lz5-) data from small compressors of this file,
// and mail text with MIME parts in each transfer encoding.
//
// The compressors are greedy LZ77 with codes built from the token counts;
// they aim at correct data, not at small data.

#include <cstdint>
#include <string>
#include <vector>

namespace ondalyre::test {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of_text(const std::string& text);
std::string text_of_bytes(const Bytes& bytes);
// Reproducible test data: text-like runs and repeats mixed with noise, so
// that both literals and matches of every length occur.
Bytes sample_data(size_t size, uint32_t seed);

// ---- tar

struct TarMember {
  std::string name = {};
  Bytes data = {};
  char type = '0';
  long declared_size = -1;  // -1: the data's size
};
// With prefix128, 128 zero bytes (a MacBinary-like header) stand before it.
Bytes tar_archive(const std::vector<TarMember>& members, bool prefix128 = false);

// ---- ZIP

enum ZipMethod : int {
  ZIP_STORED = 0,
  ZIP_SHRINK = 1,
  ZIP_REDUCE1 = 2,
  ZIP_IMPLODE = 6,
  ZIP_TOKENIZE = 7,
  ZIP_DEFLATE = 8,
};

struct ZipMember {
  std::string name = {};
  Bytes data = {};
  int method = ZIP_STORED;
  bool implode_literal_tree = true;  // implode: three trees or two
  bool implode_8k = true;            // implode: 8 KB or 4 KB window
  long declared_compsize = -1;       // -1: the stored data's size
  long declared_size = -1;           // -1: the data's size
  // As written to a pipe: flag bit 3, zero sizes and CRC in the local header,
  // and a data descriptor after the data (with or without its signature).
  bool sizes_after = false;
  bool descriptor_signature = true;
};
// Local headers, data and a central directory. Methods other than stored,
// deflate and implode store the data under that method's number.
Bytes zip_archive(const std::vector<ZipMember>& members);

// PKZIP implode (ZIP method 6) of the data.
Bytes implode_bytes(const Bytes& data, bool literal_tree, bool window_8k);

// ---- LZH

struct LzhMember {
  std::string name = {};
  Bytes data = {};
  std::string method = "-lh5-";  // -lh0- -lh1- -lh4- -lh5- -lh6- -lzs- -lz5- -lz4-, or any id
  int level = 2;
  char os_id = 'U';
  std::string directory = {};  // level 1 and 2: a directory header ("/" separated)
  long declared_packed = -1;   // -1: the packed data's size
  bool raw = false;            // the data is put in as the packed bytes
};
Bytes lzh_archive(const std::vector<LzhMember>& members);

// The packed bytes of one LZH method.
Bytes lzh_compress(const Bytes& data, const std::string& method);

// ---- mail

std::string base64_text(const Bytes& data);
std::string qp_text(const Bytes& data);
// "begin 644 name" ... "end".
std::string uuencode_text(const std::string& name, const Bytes& data);
// "(This file must be converted with BinHex 4.0)" and the encoded file, with
// runs coded.
std::string binhex_text(const std::string& name, const Bytes& data);

struct MailPart {
  std::string filename = {};  // Content-Disposition filename; empty for none
  Bytes data = {};
  // "base64", "quoted-printable", "X-uuencode", "binhex" (a plain part with a
  // BinHex block), "uuencode-plain" (a plain part with a begin block) or
  // "7bit" (the data as it is).
  std::string encoding = "base64";
};
// A MIME multipart/mixed mail with a short text part first.
std::string mime_mail(const std::vector<MailPart>& parts, const std::string& boundary = "=-=b1");

}  // namespace ondalyre::test
