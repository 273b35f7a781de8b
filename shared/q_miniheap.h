// The server's skeletal scratch heap: a bump allocator over one block, reset per level, that
// skeletal collision takes its transformed vertices from instead of the zone.
#pragma once

class CMiniHeap {
 public:
  // The block is the caller's; a null block gives a heap from which nothing can be taken.
  CMiniHeap(char* base, int size) : mHeap(base), mCurrentHeap(base), mSize(size) {}
  void ResetHeap() { mCurrentHeap = mHeap; }
  // n bytes, or null (and nothing taken) unless n is less than the room left.
  char* MiniHeapAlloc(int n) {
    if (!mCurrentHeap || n < 0 || n >= mHeap + mSize - mCurrentHeap) return nullptr;
    char* at = mCurrentHeap;
    mCurrentHeap += n;
    return at;
  }
  int Size() const { return mSize; }
  int Used() const { return mCurrentHeap ? static_cast<int>(mCurrentHeap - mHeap) : 0; }

 private:
  char* mHeap;
  char* mCurrentHeap;
  int mSize;
};
