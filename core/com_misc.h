// Core-only helpers: the MD4 digest, the block checksum built on it, and the persistent data
// store that carries renderer blocks across a renderer restart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/q_shared.h"

typedef struct {
  uint32_t state[4];   // A, B, C, D
  uint32_t count[2];   // message length in bits, low word first
  uint8_t buffer[64];  // input not yet hashed
} MD4_CTX;

void MD4Init(MD4_CTX* context);
void MD4Update(MD4_CTX* context, const unsigned char* input, unsigned int inputLen);
// Writes the 16-byte digest and clears the whole context.
void MD4Final(unsigned char digest[16], MD4_CTX* context);

// The four digest words in host order, folded with exclusive or.
int Com_BlockChecksum(const void* buffer, int length);

#define MAX_PERSISTENT_DATA_STORES 16

// 1 when stored, 0 when every slot is in use. The block stays the storer's until loaded.
int PD_Store(const char* name, void* data, unsigned int length);
// Hands the block stored under the name (case ignored) to the caller, or null.
void* PD_Load(const char* name, unsigned int* length);
// Empties every slot and forgets its name, for tests that need a known store.
void PD_Clear();
