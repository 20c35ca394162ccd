#include <cstdio>

int main(int, char**) {
  std::puts("ondalyre");
  return 0;
}
