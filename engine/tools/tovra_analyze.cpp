// tovra-analyze: placeholder until the reader lands.
#include <cstdio>
int main() {
  std::fputs("tovra-analyze: analysis is not built yet\n", stderr);
  return 2;
}
