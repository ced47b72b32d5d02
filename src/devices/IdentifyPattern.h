// The moving dash pattern a single radio shows while the user is asked for its
// role: eleven characters from digit 1, so that it spans both windows. Dashes
// close in from both ends, open out again, and from the ninth step on the
// pattern repeats every eight steps; the middle character stays blank.
#pragma once
#include <string>

class CIdentifyPattern {
 public:
  static constexpr int kLength = 11;

  // The text of the next step (the first call gives "-         -").
  std::string Next();

 private:
  std::string text_ = std::string(kLength, ' ');
  int position_ = 0;
  bool inward_ = true;  // dashes move towards the middle
  char character_ = '-';
};
