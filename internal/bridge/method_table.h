// The one table of bound method names (method_table.json beside this file).
// The backend's registrations and the page's adapter are both checked
// against it, so a method renamed on one side only fails a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nuvra-shared/base/error.h"

namespace nuvra::bridge {

class Registry;

struct MethodTableEntry {
  std::string service;
  std::string method;
  uint32_t id = 0;  // as written in the table
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("service", s.service);
    v("method", s.method);
    v("id", s.id);
  }
};

// The table in file order; parsed once.
const std::vector<MethodTableEntry>& MethodTable();

// Fails with the names registered but missing from the table, the names in
// the table but not registered, and ids that disagree.
Status CheckRegistryAgainstTable(const Registry& registry);

}  // namespace nuvra::bridge
