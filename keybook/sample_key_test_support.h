// A complete master key for tests that need one: its name, ten user keys
// "uno" .. "diez" and both numbers. Used only by tests.
#pragma once

#include <string>

#include "keybook/master_key.h"

namespace tarvosen {

namespace test_support {

inline MasterKey sample_key(const std::string& name) {
  MasterKey key;
  key.name = name;
  key.key1 = "uno";
  key.key2 = "dos";
  key.key3 = "tres";
  key.key4 = "cuatro";
  key.key5 = "cinco";
  key.key6 = "seis";
  key.key7 = "siete";
  key.key8 = "ocho";
  key.key9 = "nueve";
  key.key10 = "diez";
  key.fattening = 56789.12345;
  key.disorder = 3.14;
  key.disorder_point = 1;
  return key;
}

}  // namespace test_support

}  // namespace tarvosen
