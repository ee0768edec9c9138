/*
 * Turns the embedded JSON into the list of bound methods and compares a registry with it.
 * MethodTable parses the text on first use and keeps the result; CheckRegistryAgainstTable matches
 * "Service.Method" names in both directions and gathers every mismatch into one error.
 */
#include "internal/bridge/method_table.h"

#include <cstdlib>
#include <map>
#include <set>

#include "internal/bridge/method_id.h"
#include "internal/bridge/registry.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::bridge {
namespace {

// Generated at configure time from method_table.json.
constexpr char kTableJSON[] =
#include "bridge/method_table.json.inc"
    ;

struct TableFile {
  std::string package;
  std::vector<MethodTableEntry> methods;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("package", s.package);
    v("methods", s.methods);
  }
};

}  // namespace

const std::vector<MethodTableEntry>& MethodTable() {
  // A function-local static: concurrent first calls wait for one parse, and the returned reference
  // stays valid afterwards.
  static const std::vector<MethodTableEntry> table = [] {
    auto parsed = json::Unmarshal<TableFile>(kTableJSON);
    if (!parsed) {
      // The table is compiled in; a broken one is a build fault.
      log::Printf("[bridge] method table: {}", parsed.error().Message());
      std::abort();
    }
    return std::move(parsed->methods);
  }();
  return table;
}

Status CheckRegistryAgainstTable(const Registry& registry) {
  std::map<std::string, uint32_t> table;
  for (const auto& e : MethodTable()) table[e.service + "." + e.method] = e.id;
  std::set<std::string> registered;
  std::vector<std::string> problems;
  for (const auto* m : registry.Methods()) {
    std::string name = m->service + "." + m->method;
    // Noted even when the table lacks the name or has another id, so a wrong id is reported once
    // and not also as unregistered.
    registered.insert(name);
    auto it = table.find(name);
    if (it == table.end()) problems.push_back("not in the method table: " + name);
    else if (it->second != m->id) problems.push_back(fmt::format("id of {} is {} in the table, {} registered", name, it->second, m->id));
  }
  // Missing names come after the registry's own mismatches and, from the map, in alphabetical
  // order.
  for (const auto& [name, id] : table)
    if (!registered.contains(name)) problems.push_back("not registered: " + name);
  if (problems.empty()) return Ok();
  return Fail(Error(text::Join(problems, "; ")));
}

}  // namespace nuvra::bridge
