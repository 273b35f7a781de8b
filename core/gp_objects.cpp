// The group/pair tree: text pools (zone blocks under TAG_GP2) and the pair, value and group
// objects whose names live in them. The text reader is in gp_parse.cpp.
#include "core/generic_parser.h"
#include "core/zone.h"

// ---- text pools -------------------------------------------------------------------------

CTextPool::CTextPool(int initSize) : mNext(nullptr), mSize(initSize), mUsed(0) {
  mPool = static_cast<char*>(Z_Malloc(mSize, TAG_GP2, qtrue));
}

CTextPool::~CTextPool() { Z_Free(mPool); }

char* CTextPool::AllocText(const char* text, bool addNULL, CTextPool** poolPtr) {
  const size_t length = strlen(text);
  // Without addNULL the terminator is written but not counted in mUsed, so the next text in this
  // pool starts on top of it and the two read as one string.
  const size_t need = length + (addNULL ? 1 : 0);
  // The terminating zero is always written, so it must fit inside the block too.
  if (static_cast<size_t>(mUsed) + need < static_cast<size_t>(mSize)) {
    char* copy = mPool + mUsed;
    memcpy(copy, text, length);
    copy[length] = '\0';
    mUsed += static_cast<int>(need);
    return copy;
  }
  // In a 10240-byte pool the longest text that fits with its zero is 10238 characters: it needs
  // 10239, while 10239 characters need 10240 and fail the strict test. Such a text is refused
  // before a useless pool is chained.
  if (!poolPtr || need >= static_cast<size_t>(mSize)) {
    return nullptr;
  }
  // Pools never grow or move, so pointers handed out earlier stay valid. The new pool goes in
  // directly behind the current one, keeping the rest of the chain, and the caller's pointer moves
  // on to it.
  CTextPool* fresh = new CTextPool(mSize);
  fresh->mNext = (*poolPtr)->mNext;
  (*poolPtr)->mNext = fresh;
  *poolPtr = fresh;
  // The new pool is empty and the size was checked above, so this call fits and needs no pool
  // pointer to chain another.
  return fresh->AllocText(text, addNULL, nullptr);
}

void CleanTextPool(CTextPool* pool) {
  while (pool) {
    CTextPool* next = pool->GetNext();
    delete pool;
    pool = next;
  }
}

// ---- pairs and lists ----------------------------------------------------------------------

CGPValue::CGPValue(const char* initName, const char* initValue)
    : CGPObject(initName), mList(nullptr), mLastList(nullptr) {
  if (initValue) {
    AddValue(initValue);
  }
}

// Frees the list nodes only; their texts belong to the pools.
CGPValue::~CGPValue() {
  CGPObject* value = mList;
  while (value) {
    CGPObject* next = value->GetNext();
    delete value;
    value = next;
  }
}

const char* CGPValue::GetTopValue() { return mList ? mList->GetName() : nullptr; }

void CGPValue::AddValue(const char* newValue) {
  // The node keeps the pointer, not a copy, so the text must outlive the pair.
  CGPObject* value = new CGPObject(newValue);
  if (mLastList) {
    mLastList->SetNext(value);
  } else {
    mList = value;
  }
  mLastList = value;
}

// ---- groups -------------------------------------------------------------------------------

CGPGroup::CGPGroup(const char* initName, CGPGroup* initParent)
    : CGPObject(initName),
      mPairs(nullptr),
      mInOrderPairs(nullptr),
      mSubGroups(nullptr),
      mInOrderSubGroups(nullptr),
      mParent(initParent),
      mWriteable(false) {}

CGPGroup::~CGPGroup() { Clean(); }

void CGPGroup::Clean() {
  // Siblings are freed in a loop; only nesting recurses, and the reader bounds nesting.
  while (mPairs) {
    CGPValue* next = mPairs->GetNext();
    delete mPairs;
    mPairs = next;
  }
  while (mSubGroups) {
    CGPGroup* next = mSubGroups->GetNext();
    delete mSubGroups;
    mSubGroups = next;
  }
  // AddPair and AddGroup append through these tails when they are set, so a stale one would write
  // into a freed object and leave the list head null.
  mInOrderPairs = nullptr;
  mInOrderSubGroups = nullptr;
}

// Names are not merged on adding, so of several equal ones this finds the earliest; the others are
// reached through GetNext.
CGPGroup* CGPGroup::FindSubGroup(const char* name) {
  for (CGPGroup* group = mSubGroups; group; group = group->GetNext()) {
    if (Y_stricmp(name, group->GetName()) == 0) {
      return group;
    }
  }
  return nullptr;
}

CGPValue* CGPGroup::FindPair(const char* key) {
  for (CGPValue* pair = mPairs; pair; pair = pair->GetNext()) {
    if (Y_stricmp(key, pair->GetName()) == 0) {
      return pair;
    }
  }
  return nullptr;
}

CGPValue* CGPGroup::AddPair(const char* key, const char* value, CTextPool** textPool) {
  if (!textPool || !*textPool) {
    return nullptr;
  }
  const char* keyCopy = (*textPool)->AllocText(key, true, textPool);
  const char* valueCopy = nullptr;
  if (value) {
    // Copying the key may have moved *textPool to a new pool, so it is read again here; key and
    // value can lie in different pools.
    valueCopy = (*textPool)->AllocText(value, true, textPool);
  }
  // A null value is no failure: it makes the empty pair that the reader fills with AddValue for a
  // "[" list.
  if (!keyCopy || (value && !valueCopy)) {
    return nullptr;
  }
  CGPValue* pair = new CGPValue(keyCopy, valueCopy);
  if (mInOrderPairs) {
    mInOrderPairs->SetNext(pair);
  } else {
    mPairs = pair;
  }
  mInOrderPairs = pair;
  return pair;
}

CGPGroup* CGPGroup::AddGroup(const char* name, CTextPool** textPool) {
  if (!textPool || !*textPool) {
    return nullptr;
  }
  const char* nameCopy = (*textPool)->AllocText(name, true, textPool);
  if (!nameCopy) {
    return nullptr;
  }
  CGPGroup* group = new CGPGroup(nameCopy, this);
  // The flag is copied once, at creation; changing the parent later does not reach existing
  // subgroups.
  group->SetWriteable(mWriteable);
  if (mInOrderSubGroups) {
    mInOrderSubGroups->SetNext(group);
  } else {
    mSubGroups = group;
  }
  mInOrderSubGroups = group;
  return group;
}

// ---- the parser ---------------------------------------------------------------------------

CGenericParser2::CGenericParser2() : mTopLevel("Top Level"), mTextPool(nullptr), mWriteable(false) {}

CGenericParser2::~CGenericParser2() { Clean(); }

// Names and values point into the pools, so both go together, and pointers taken from the tree
// earlier are dead afterwards.
void CGenericParser2::Clean() {
  mTopLevel.Clean();
  CleanTextPool(mTextPool);
  mTextPool = nullptr;
}

bool CGenericParser2::Parse(const char** dataPtr, bool cleanFirst, bool writeable) {
  if (cleanFirst) {
    Clean();
  }
  if (!mTextPool) {
    mTextPool = new CTextPool(GP_TEXT_POOL_SIZE);
  }
  mWriteable = writeable;
  // Set before reading, since each new subgroup takes its flag from its parent.
  mTopLevel.SetWriteable(writeable);
  // Only this local cursor advances; mTextPool stays at the head so that Clean frees the whole
  // chain. Without cleanFirst, new entries join the existing tree and filling starts at the head
  // again.
  CTextPool* current = mTextPool;
  return mTopLevel.Parse(dataPtr, &current, 0);
}
