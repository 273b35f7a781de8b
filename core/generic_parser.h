// The group/pair parser: named groups, key/value pairs and value lists read from a text into
// a tree whose texts live in chained 10,240-byte zone blocks (used by the dynamic-music data).
#pragma once

#include "shared/q_shared.h"

#define GP_TEXT_POOL_SIZE 10240
#define GP_MAX_DEPTH 256  // nested groups deeper than this end the parse with false

class CTextPool {
 public:
  explicit CTextPool(int initSize = GP_TEXT_POOL_SIZE);
  ~CTextPool();
  CTextPool(const CTextPool&) = delete;
  CTextPool& operator=(const CTextPool&) = delete;

  CTextPool* GetNext() { return mNext; }
  void SetNext(CTextPool* next) { mNext = next; }
  int GetUsed() const { return mUsed; }
  int GetSize() const { return mSize; }

  // The copy inside this pool (or, through poolPtr, a newly chained one), or null.
  char* AllocText(const char* text, bool addNULL = true, CTextPool** poolPtr = nullptr);

 private:
  char* mPool;
  CTextPool* mNext;
  int mSize;
  int mUsed;
};

// Frees the pool and every pool chained after it.
void CleanTextPool(CTextPool* pool);

class CGPObject {
 public:
  explicit CGPObject(const char* initName) : mName(initName), mNext(nullptr) {}
  const char* GetName() const { return mName; }
  CGPObject* GetNext() { return mNext; }
  void SetNext(CGPObject* next) { mNext = next; }

 protected:
  const char* mName;  // lives in a text pool
  CGPObject* mNext;
};

class CGPValue : public CGPObject {
 public:
  explicit CGPValue(const char* initName, const char* initValue = nullptr);
  ~CGPValue();
  CGPValue(const CGPValue&) = delete;
  CGPValue& operator=(const CGPValue&) = delete;

  CGPValue* GetNext() { return static_cast<CGPValue*>(mNext); }
  CGPObject* GetList() { return mList; }
  const char* GetTopValue();  // null when the pair has no value
  void AddValue(const char* newValue);

 private:
  CGPObject* mList;
  CGPObject* mLastList;
};

class CGPGroup : public CGPObject {
 public:
  explicit CGPGroup(const char* initName = "Top Level", CGPGroup* initParent = nullptr);
  ~CGPGroup();
  CGPGroup(const CGPGroup&) = delete;
  CGPGroup& operator=(const CGPGroup&) = delete;

  CGPGroup* GetParent() { return mParent; }
  CGPGroup* GetNext() { return static_cast<CGPGroup*>(mNext); }
  CGPValue* GetPairs() { return mPairs; }
  CGPGroup* GetSubGroups() { return mSubGroups; }
  bool GetWriteable() const { return mWriteable; }
  void SetWriteable(bool writeable) { mWriteable = writeable; }

  CGPGroup* FindSubGroup(const char* name);
  CGPValue* FindPair(const char* key);
  // Copies the texts into the pool (a full pool chains a new one through textPool); null
  // when a text cannot fit even a fresh pool.
  CGPValue* AddPair(const char* key, const char* value, CTextPool** textPool);
  CGPGroup* AddGroup(const char* name, CTextPool** textPool);
  void Clean();

  // Parses a group body at *dataPtr (the cursor is advanced, null when the text ends).
  // depth counts the groups around this one.
  bool Parse(const char** dataPtr, CTextPool** textPool, int depth = 0);

 private:
  CGPValue* mPairs;
  CGPValue* mInOrderPairs;  // last pair
  CGPGroup* mSubGroups;
  CGPGroup* mInOrderSubGroups;  // last subgroup
  CGPGroup* mParent;
  bool mWriteable;
};

class CGenericParser2 {
 public:
  CGenericParser2();
  ~CGenericParser2();
  CGenericParser2(const CGenericParser2&) = delete;
  CGenericParser2& operator=(const CGenericParser2&) = delete;

  bool Parse(const char** dataPtr, bool cleanFirst = true, bool writeable = false);
  bool Parse(char** dataPtr, bool cleanFirst = true, bool writeable = false) {
    return Parse(const_cast<const char**>(dataPtr), cleanFirst, writeable);
  }
  void Clean();
  CGPGroup* GetBaseParseGroup() { return &mTopLevel; }
  bool GetWriteable() const { return mWriteable; }

 private:
  CGPGroup mTopLevel;
  CTextPool* mTextPool;
  bool mWriteable;
};
