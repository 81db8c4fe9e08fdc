// Parses an XML file into a tree and prints how many children its root has.

#include <fstream>
#include <iostream>

#include "setupbase/xml/parser.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  std::ifstream input{argv[1], std::ios::binary};
  const auto root = XML::Parser{input}.Parse()->GetRootElement();
  if (!root) return 1;
  std::cout << root->GetChildren().size() << '\n';
}
