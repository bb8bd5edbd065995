// The DOS heap the program allocates its modules, fonts, pictures and saved screen areas on:
// blocks counted in paragraphs, with an optional budget so that a test can make memory run
// out. A machine has one; a tool that only reads a course has its own, with no machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class DosHeap {
public:
    DosHeap() = default;
    ~DosHeap();  // frees every block still held
    DosHeap(const DosHeap&) = delete;
    DosHeap& operator=(const DosHeap&) = delete;

    void* alloc(size_t bytes);  // nullptr when the budget does not allow it
    void free(void* block);     // nullptr, and a block of another heap, change nothing
    size_t used() const { return used_; }
    void set_budget(size_t bytes) { budget_ = bytes; }

private:
    std::unordered_map<void*, size_t> blocks_;
    size_t used_ = 0;
    size_t budget_ = SIZE_MAX;  // none
};

// The program's allocations go to the heap of a HeapInUse while one lives, else to the
// machine's; with neither, heap_alloc gives nullptr (what DOS gives when memory is out).
void* heap_alloc(size_t bytes);
void heap_free(void* block);

// Makes a heap the program's for as long as it lives, and takes the machine away meanwhile:
// what reads a course on it runs with no machine, and a reader that reached for one would stop
// at once rather than draw on another's screen.
class HeapInUse {
public:
    explicit HeapInUse(DosHeap& heap);
    ~HeapInUse();
    HeapInUse(const HeapInUse&) = delete;
    HeapInUse& operator=(const HeapInUse&) = delete;

private:
    DosHeap* previous_heap_;
    class Machine* previous_machine_;
};
