// The control of the fuzz build's sanitizer settings: undefined behaviour that
// UndefinedBehaviorSanitizer reports, in a program that otherwise succeeds. Its test expects
// failure, so it passes only while a finding ends the program, as every fuzz target needs.
#include <climits>

int main(int argc, char**) {
  volatile int largest = INT_MAX;
  const int sum = largest + argc;  // signed overflow: argc is at least 1
  return sum < 0 ? 0 : 1;
}
