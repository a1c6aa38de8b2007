#pragma once
// tmfunction<R(Args...)>: a type-erased callable with 32 bytes of inline storage.
//
// Callables of at most 32 bytes whose bytes may be moved to another address (trivially copyable ones:
// function pointers, closures over pointers and numbers) live inline and are relocated by copying their
// bytes; every other callable lives in a zero-filled heap block of exactly its size that the value owns.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/tmsysmemory.h"

template <class Signature>
class tmfunction;

template <class R, class... Args>
class tmfunction<R(Args...)> {
public:
    static constexpr uint64_t kInlineSize = 32;
    enum Operation : int { kCopy = 0, kDestroy = 1 };
    using Invoker = R (*)(void* target, Args&&... args);
    using Manager = void (*)(void* destination, const void* source, Operation operation);

    tmfunction() noexcept = default;
    tmfunction(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)

    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, tmfunction> &&
                                                std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
    tmfunction(F&& callable) {  // NOLINT(google-explicit-constructor)
        using Stored = std::decay_t<F>;
        static_assert(alignof(Stored) <= alignof(std::max_align_t), "over-aligned callable");
        if constexpr (StoredInline<Stored>()) {
            ::new (static_cast<void*>(inline_)) Stored(std::forward<F>(callable));
        } else {
            target_ = AllocZeroed(sizeof(Stored));
            ::new (target_) Stored(std::forward<F>(callable));
        }
        size_ = sizeof(Stored);
        invoker_ = &Invoke<Stored>;
        manager_ = &Manage<Stored>;
    }

    tmfunction(const tmfunction& other) { CopyFrom(other); }
    tmfunction(tmfunction&& other) noexcept { Swap(*this, other); }
    tmfunction& operator=(const tmfunction& other) {
        if (this != &other) {
            tmfunction copy(other);
            Swap(*this, copy);
        }
        return *this;
    }
    tmfunction& operator=(tmfunction&& other) noexcept {
        if (this != &other) {
            Destroy();
            Swap(*this, other);
        }
        return *this;
    }
    ~tmfunction() { Destroy(); }

    static void Copy(tmfunction& destination, const tmfunction& source) {
        destination.Destroy();
        destination.CopyFrom(source);
    }
    // The destination takes the source's callable; a heap block changes owner without being copied.
    static void Move(tmfunction& destination, tmfunction& source) {
        destination.Destroy();
        Swap(destination, source);
    }
    // Exchanges two callables; an inline target keeps pointing into its own value's inline storage.
    static void Swap(tmfunction& a, tmfunction& b) noexcept {
        const bool a_inline = a.IsInlineTarget();
        const bool b_inline = b.IsInlineTarget();
        void* a_heap = a.target_;
        void* b_heap = b.target_;
        unsigned char bytes[kInlineSize];
        std::memcpy(bytes, a.inline_, kInlineSize);
        std::memcpy(a.inline_, b.inline_, kInlineSize);
        std::memcpy(b.inline_, bytes, kInlineSize);
        a.target_ = b_inline ? a.inline_ : b_heap;
        b.target_ = a_inline ? b.inline_ : a_heap;
        std::swap(a.size_, b.size_);
        std::swap(a.invoker_, b.invoker_);
        std::swap(a.manager_, b.manager_);
    }

    // Destroys the callable (once) and frees a heap block; the value is empty afterwards.
    void Destroy() noexcept {
        if (manager_) manager_(target_, nullptr, kDestroy);
        if (!IsInlineTarget()) std::free(target_);
        target_ = inline_;
        size_ = 0;
        invoker_ = nullptr;
        manager_ = nullptr;
    }

    bool IsEmpty() const { return invoker_ == nullptr; }
    explicit operator bool() const { return invoker_ != nullptr; }
    bool IsInlineTarget() const { return target_ == inline_; }
    uint64_t Size() const { return size_; }

    // Calls the callable; an empty value does nothing and returns R's default value.
    R operator()(Args... args) const {
        if (!invoker_) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R();
        }
        return invoker_(target_, std::forward<Args>(args)...);
    }

private:
    template <class Stored>
    static constexpr bool StoredInline() {
        return sizeof(Stored) <= kInlineSize && std::is_trivially_copyable_v<Stored>;
    }

    static void* AllocZeroed(uint64_t size) {
        void* block = std::calloc(1, size);
        if (!block) tmsysmemory::OutOfMemory(size);
        return block;
    }

    template <class Stored>
    static R Invoke(void* target, Args&&... args) {
        return (*static_cast<Stored*>(target))(std::forward<Args>(args)...);
    }
    template <class Stored>
    static void Manage(void* destination, const void* source, Operation operation) {
        if (operation == kCopy) {
            ::new (destination) Stored(*static_cast<const Stored*>(source));
        } else {
            static_cast<Stored*>(destination)->~Stored();
        }
    }

    void CopyFrom(const tmfunction& source) {
        if (!source.manager_) return;
        if (!source.IsInlineTarget()) target_ = AllocZeroed(source.size_);
        source.manager_(target_, source.target_, kCopy);
        invoker_ = source.invoker_;
        manager_ = source.manager_;
        size_ = source.size_;
    }

    alignas(std::max_align_t) unsigned char inline_[kInlineSize] = {};
    void* target_ = inline_;
    uint64_t size_ = 0;
    Invoker invoker_ = nullptr;
    Manager manager_ = nullptr;
};
