// The adaptive Huffman tree of "-lh1-".
#include "streams/lzh_adaptive_huffman.h"

namespace ondalyre {

namespace {
constexpr uint32_t kMaxCount = 0x8000;
}

// Leaves take nodes 0..313 and pairs are joined upwards from 314, which gets count 2, to the root
// at 626 with count 314. Counts thus rise with node number, the order update relies on.
LzhAdaptiveHuffman::LzhAdaptiveHuffman() {
  for (int i = 0; i < kSymbols; ++i) {
    freq_[i] = 1;
    son_[i] = i + kNodes;
    parent_[i + kNodes] = i;
  }
  for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
    freq_[j] = freq_[i] + freq_[i + 1];
    son_[j] = i;
    parent_[i] = parent_[i + 1] = j;
  }
  freq_[kNodes] = 0xFFFF;  // a sentinel above every count
  // A parent of 0 ends the climb in update.
  parent_[kRoot] = 0;
}

// Halves the counts and builds the tree again from the leaves.
void LzhAdaptiveHuffman::rebuild() {
  int j = 0;
  for (int i = 0; i < kNodes; ++i) {
    if (son_[i] >= kNodes) {
      // Rounding up keeps a count of 1 at 1, so no leaf drops to 0. Packing in place is fine
      // because j never passes i.
      freq_[j] = (freq_[i] + 1) / 2;
      son_[j] = son_[i];
      ++j;
    }
  }
  for (int i = 0, node = kSymbols; node < kNodes; i += 2, ++node) {
    const uint32_t f = freq_[i] + freq_[i + 1];
    // Finds the sorted place for the new inner node, after any equal counts; the nodes above it
    // shift up by one.
    int k = node - 1;
    while (f < freq_[k]) --k;
    ++k;
    for (int m = node; m > k; --m) {
      freq_[m] = freq_[m - 1];
      son_[m] = son_[m - 1];
    }
    freq_[k] = f;
    son_[k] = i;
  }
  for (int i = 0; i < kNodes; ++i) {
    const int k = son_[i];
    parent_[k] = i;
    if (k < kNodes) parent_[k + 1] = i;
  }
}

void LzhAdaptiveHuffman::update(int symbol) {
  if (freq_[kRoot] == kMaxCount) rebuild();
  int c = parent_[symbol + kNodes];
  do {
    const uint32_t k = ++freq_[c];
    int l = c + 1;
    if (k > freq_[l]) {
      // Move the node up past the nodes it now outweighs.
      while (k > freq_[++l]) {
      }
      // The scan stops one node too far. With counts 1, 1, 1, 2 and node 0 raised to 2, it stops
      // at node 3, so nodes 0 and 2 swap.
      --l;
      freq_[c] = freq_[l];
      freq_[l] = k;
      const int i = son_[c];
      parent_[i] = l;
      if (i < kNodes) parent_[i + 1] = l;
      const int j = son_[l];
      son_[l] = i;
      parent_[j] = c;
      if (j < kNodes) parent_[j + 1] = c;
      son_[c] = j;
      c = l;
    }
    c = parent_[c];
  } while (c != 0);
}

}  // namespace ondalyre
