#pragma once
// The adaptive Huffman code of "-lh1-" (the LZHUF scheme): 314 symbols
// (literals and match lengths 3..60), every symbol starting with a count of
// 1; after each symbol its count grows and the tree is reordered so that
// counts stay sorted, and all counts are halved when the root's reaches
// 0x8000. Coder and decoder keep the same tree, so the code follows the data.

#include <array>
#include <cstdint>

namespace ondalyre {

class LzhAdaptiveHuffman {
 public:
  static constexpr int kSymbols = 314;
  static constexpr int kNodes = kSymbols * 2 - 1;
  static constexpr int kRoot = kNodes - 1;

  LzhAdaptiveHuffman();

  // Node numbers: son(node) and son(node) + 1 are a node's two children
  // (bit 0 and bit 1); a son of kNodes + s or more is the leaf of symbol s.
  int son(int node) const { return son_[node]; }
  // The node that holds the leaf of a symbol, and a node's parent.
  int leaf(int symbol) const { return parent_[symbol + kNodes]; }
  int parent(int node) const { return parent_[node]; }

  // Counts the symbol once more and reorders the tree.
  void update(int symbol);

 private:
  void rebuild();

  std::array<uint32_t, kNodes + 1> freq_{};
  std::array<int, kNodes + kSymbols> parent_{};
  std::array<int, kNodes> son_{};
};

}  // namespace ondalyre
