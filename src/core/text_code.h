#pragma once
// Conversion of song texts between the Japanese text codes (Shift_JIS,
// EUC-JP, ISO-2022-JP) and UTF-8, and their reduction to printable ASCII.
//
// Every text shown to the user goes through convert_text. Without an explicit
// output code the effective code is decided from `output_text_code` on the
// first such call and kept for the run.

#include <cstddef>
#include <string>

namespace ondalyre {

// detect_text_code results.
enum : int {
  TEXT_CODE_UNDETERMINED = -1,
  TEXT_CODE_ASCII = 0,
  TEXT_CODE_JIS = 4,
  TEXT_CODE_SJIS = 5,
  TEXT_CODE_EUC = 7,
};

// Converts `text` into `out` (at most out_size bytes with the terminator; null
// out converts in place within out_size). Null codes: detect the input, use
// the effective output code. Codes: "SJIS", "EUC", "JIS", "JISK", "UTF8",
// "ASCII", "NOCNV". Returns the output text. For UTF-8 output a detected
// text that does not read as Japanese is taken as UTF-8 when valid, else as
// Latin-1.
char* convert_text(char* text, char* out, size_t out_size, const char* input_code,
                   const char* output_code);
// Convenience: the converted copy of a text.
std::string convert_text(const std::string& text, const char* input_code = nullptr,
                         const char* output_code = nullptr);

// Bytes outside 32..126 become '.'; at most count bytes, then a terminator
// (out null: in place). Returns the output.
char* to_printable_ascii(char* text, char* out, size_t count);

int detect_text_code(const char* text);

// The effective output code once decided ("ASCII", "NOCNV", "EUC", "SJIS",
// "JISK", "JIS", "UTF8"), deciding it now if needed.
const char* effective_output_text_code();
// Forgets the decided code (tests).
void reset_text_code_state();

}  // namespace ondalyre
