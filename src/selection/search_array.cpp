// Placeholder until the selection array lands.
#include "selection/search_array.h"

#include "app/module.h"

namespace klg {

void arrayClear(SearchArray& a) { a = SearchArray{}; }
void beginResults(SearchArray& a) { a.count = 0; }
void addMatch(SearchArray& a, int16_t ped, int16_t grp, int16_t adr) {
  ++a.count;
  a.entry[a.count] = {ped, grp, adr};
}
void endSearch(SearchArray& a, ArrayKind file) {
  a.pedCount = a.grpCount = a.adrCount = a.count;
  a.kind = file;
  a.pedOnly = false;
}
void offerLoad(Module&) {}
void offerSave(Module&) {}

}  // namespace klg
