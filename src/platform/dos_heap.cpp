#include "platform/dos_heap.h"

#include "platform/machine.h"

#include <cstdlib>

namespace {
// Blocks of the DOS heap are counted in paragraphs, as DOS hands them out.
size_t paragraphs(size_t bytes) {
    return (bytes + 15) & ~size_t{15};
}
// Under the sanitizers a block has exactly the bytes asked for, so that a read or write past
// its end is seen instead of landing in the rounding.
#ifdef PARLASO_EXACT_HEAP_BLOCKS
constexpr bool EXACT_HEAP_BLOCKS = true;
#else
constexpr bool EXACT_HEAP_BLOCKS = false;
#endif

DosHeap* heap_in_use = nullptr;

DosHeap* program_heap() {
    if (heap_in_use) return heap_in_use;
    return pc ? &pc->heap() : nullptr;
}
}  // namespace

DosHeap::~DosHeap() {
    for (auto& block : blocks_) std::free(block.first);
}

void* DosHeap::alloc(size_t bytes) {
    size_t size = paragraphs(bytes ? bytes : 1);
    if (budget_ != SIZE_MAX && (size > budget_ || used_ > budget_ - size)) return nullptr;
    void* block = std::malloc(EXACT_HEAP_BLOCKS ? bytes : size);
    if (!block) return nullptr;
    blocks_[block] = size;
    used_ += size;
    return block;
}

void DosHeap::free(void* block) {
    if (!block) return;
    auto it = blocks_.find(block);
    if (it == blocks_.end()) return;
    used_ -= it->second;
    blocks_.erase(it);
    std::free(block);
}

void* heap_alloc(size_t bytes) {
    DosHeap* heap = program_heap();
    return heap ? heap->alloc(bytes) : nullptr;
}

void heap_free(void* block) {
    if (DosHeap* heap = program_heap()) heap->free(block);
}

HeapInUse::HeapInUse(DosHeap& heap) : previous_heap_(heap_in_use), previous_machine_(pc) {
    heap_in_use = &heap;
    pc = nullptr;
}

HeapInUse::~HeapInUse() {
    heap_in_use = previous_heap_;
    pc = previous_machine_;
}
