// The menu library's two fixed pools: the bump-allocated menu pool for items, type data and
// string nodes, and the de-duplicating string pool; and the two keyword hashes.
#include "menus/ui_shared.h"

namespace {

// Holds the memory and name lookups behind the menu records. UI_Alloc hands out blocks by moving
// allocPoint forward, and String_Alloc stores each text once, keeping its hash nodes in that same
// memory pool. Nothing is freed singly: String_Init empties both pools together and rebuilds the
// keyword tables, so it must run before keywords are looked up, and it ends the life of earlier
// items and strings.
alignas(16) unsigned char memoryPool[MEM_POOL_SIZE];
int allocPoint = 0;

char strPool[STRING_POOL_SIZE];
int strPoolIndex = 0;

struct stringDef_t {
  stringDef_t* next;
  const char* str;
};
stringDef_t* strHandle[HASH_TABLE_SIZE];

keywordHash_t* menuParseKeywordHash[KEYWORDHASH_SIZE];
keywordHash_t* itemParseKeywordHash[KEYWORDHASH_SIZE];

// Shared by all empty strings, which therefore take no pool space.
const char staticEmpty[] = "";

// Ignores case, while String_Alloc compares exactly: "Abc" and "abc" share a chain but are stored
// apart. The sum is unsigned so that it may wrap, and the mask needs HASH_TABLE_SIZE to be a power
// of two.
int String_Hash(const char* text) {
  uint32_t hash = 0;
  for (uint32_t i = 0; text[i]; i++) {
    const int c = static_cast<signed char>(std::tolower(static_cast<unsigned char>(text[i])));
    hash += static_cast<uint32_t>(c) * (119 + i);
  }
  return static_cast<int>(hash & (HASH_TABLE_SIZE - 1));
}

void SetupKeywordHash(keywordHash_t* table[], keywordHash_t* rows) {
  // Needed on a repeated setup too: a row added to a table that still held it could end up linked
  // to itself, and a search would not end.
  std::memset(table, 0, sizeof(keywordHash_t*) * KEYWORDHASH_SIZE);
  // The rows must end with one whose keyword is null.
  for (keywordHash_t* row = rows; row->keyword; row++) KeywordHash_Add(table, row);
}

}  // namespace

void UI_InitMemory() { allocPoint = 0; }

// Returns null when the pool is full, which callers must check. The block is not cleared and may
// hold data from before the last reset.
void* UI_Alloc(int size) {
  if (size < 0 || allocPoint + size > MEM_POOL_SIZE) {
    if (DC && DC->print) DC->print("UI_Alloc: Failure. Out of memory!\n");
    return nullptr;
  }
  void* p = &memoryPool[allocPoint];
  // Sizes round up to 16 to keep blocks aligned: 20 takes 32.
  allocPoint += (size + 15) & ~15;
  // The rounding may step past the end; the next request then fails the test above.
  return p;
}

int UI_MemoryUsed() { return allocPoint; }
int UI_StringPoolUsed() { return strPoolIndex; }

// Equal texts give the same pointer as long as their node was stored. Null in gives null out, and
// so does a full string pool.
const char* String_Alloc(const char* text) {
  if (!text) return nullptr;
  if (!text[0]) return staticEmpty;
  const int hash = String_Hash(text);
  stringDef_t* last = nullptr;
  for (stringDef_t* node = strHandle[hash]; node; node = node->next) {
    if (std::strcmp(node->str, text) == 0) return node->str;
    last = node;
  }
  const int len = static_cast<int>(std::strlen(text));
  if (strPoolIndex + len > STRING_POOL_SIZE - 2) {
    UI_Print("WARNING: Ran out of strPool space\n");
    return nullptr;
  }
  char* copy = &strPool[strPoolIndex];
  std::memcpy(copy, text, len + 1);
  strPoolIndex += len + 1;
  stringDef_t* node = static_cast<stringDef_t*>(UI_Alloc(sizeof(stringDef_t)));
  // Without memory for a node the copy is still valid, but later calls will not find it and store
  // the text again.
  if (node) {
    node->next = nullptr;
    node->str = copy;
    if (last) last->next = node;
    else strHandle[hash] = node;
  }
  return copy;
}

void String_Init() {
  // The nodes lie in the memory pool emptied below, so their chains must not outlive it.
  std::memset(strHandle, 0, sizeof(strHandle));
  strPoolIndex = 0;
  UI_InitMemory();
  Menu_SetupKeywordHash();
  Item_SetupKeywordHash();
  if (DC) {
    // Both point into the pool just emptied.
    DC->runningItem = nullptr;
    DC->deferredScriptItem = nullptr;
  }
  if (DC && DC->getBindingBuf) Controls_GetConfig();
}

void String_Report() {
  UI_Print("Memory/String Pool Info\n");
  UI_Print("----------------\n");
  UI_Print("String Pool is %.1f%% full, %i bytes out of %i used.\n",
           100.0 * strPoolIndex / STRING_POOL_SIZE, strPoolIndex, STRING_POOL_SIZE);
  UI_Print("Memory Pool is %.1f%% full, %i bytes out of %i used.\n",
           100.0 * allocPoint / MEM_POOL_SIZE, allocPoint, MEM_POOL_SIZE);
}

// Folds A to Z to lower case, in step with the comparison in KeywordHash_Find; otherwise "Rect"
// and "rect" could fall into different chains.
int KeywordHash_Key(const char* keyword) {
  int hash = 0;
  for (int i = 0; keyword[i]; i++) {
    int c = static_cast<signed char>(keyword[i]);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    hash += c * (119 + i);
  }
  hash = hash ^ (hash >> 10) ^ (hash >> 20);
  return hash & (KEYWORDHASH_SIZE - 1);
}

void KeywordHash_Add(keywordHash_t* table[], keywordHash_t* row) {
  const int key = KeywordHash_Key(row->keyword);
  // New rows go to the front, so of two rows with the same keyword the later one is found.
  row->next = table[key];
  table[key] = row;
}

keywordHash_t* KeywordHash_Find(keywordHash_t* table[], const char* keyword) {
  for (keywordHash_t* row = table[KeywordHash_Key(keyword)]; row; row = row->next) {
    if (Y_stricmp(row->keyword, keyword) == 0) return row;
  }
  return nullptr;
}

void Menu_SetupKeywordHash() { SetupKeywordHash(menuParseKeywordHash, menuParseKeywords); }
void Item_SetupKeywordHash() { SetupKeywordHash(itemParseKeywordHash, itemParseKeywords); }
keywordHash_t* Menu_FindKeyword(const char* keyword) { return KeywordHash_Find(menuParseKeywordHash, keyword); }
keywordHash_t* Item_FindKeyword(const char* keyword) { return KeywordHash_Find(itemParseKeywordHash, keyword); }
