// Appends an item to the current level, growing the storage by 30 when full.
#include <string.h>

#include "lib/osdmenu/osdmenu_impl.h"

// Copies the texts into the next free slot but keeps only the icon pointers, so the graphics must
// outlive the item. Growing moves the array, so a MenuItem pointer held across this call may be
// stale.
int OSDMenuItemAdd(const char *Name, const char *Value, const TYPE_GrData *pNameIconGd,
                   const TYPE_GrData *pValueIconGd, dword Selectable, dword ValueArrows, dword ID) {
  MenuLevel *m = OSDMenuLevel();
  if (m->NrItems >= m->MaxItems) {
    int grown = m->MaxItems + OSDMENU_ITEM_STEP;
    MenuItem *items = (MenuItem *)TAP_MemAlloc((dword)(grown * sizeof(MenuItem)));
    // The old array is still in place, so the existing items survive a failed allocation.
    if (items == nullptr) return 0;
    memset(items, 0, grown * sizeof(MenuItem));
    if (m->Item) {
      memcpy(items, m->Item, m->NrItems * sizeof(MenuItem));
      TAP_MemFree(m->Item);
    }
    m->Item = items;
    m->MaxItems = grown;
  }
  if (Name == nullptr || Name[0] == '\0') return 0;
  MenuItem *it = &m->Item[m->NrItems];
  OSDMenuCopyText(it->Name, Name, sizeof it->Name);
  OSDMenuCopyText(it->Value, Value, sizeof it->Value);
  it->NameIcon = pNameIconGd;
  it->ValueIcon = pValueIconGd;
  it->Selectable = Selectable;
  it->ValueArrows = ValueArrows;
  it->ID = ID;
  it->ColorPatch = 0;
  it->TextColor = 0xFFFFFFFF;
  it->LineNumber = -1;
  // One such item is enough: OSDMenuEvent then leaves RKEY_PageUp and RKEY_PageDown to the caller
  // for the whole level.
  if (ValueArrows) m->hasValueArrows = 1;
  m->NrItems++;
  return 1;
}
