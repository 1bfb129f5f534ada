// An intrusive doubly linked list: a node is a heap object deriving from
// CLinkedNode; the list owns its nodes and deletes them.
#pragma once
#include <cstdint>

class CLinkedNode {
public:
    CLinkedNode() = default;
    CLinkedNode(const CLinkedNode&) = delete;
    CLinkedNode& operator=(const CLinkedNode&) = delete;
    // Unlinks itself so that a node deleted on its own leaves its neighbours
    // consistent.
    virtual ~CLinkedNode() { Unlink(); }

    // Takes the node out of its chain: its neighbours point past it, then its
    // own links are cleared.
    void Unlink();

    CLinkedNode* m_pNext = nullptr;
    CLinkedNode* m_pPrev = nullptr;
};

class CLinkedList {
public:
    CLinkedList() = default;
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;
    ~CLinkedList() { Clear(); }

    // Appends the node; non-zero when the list already had nodes, 0 when it
    // was empty or the node is missing.
    int AddTail(CLinkedNode* node);
    // The first node, unlinked (the caller owns it), or null when empty.
    CLinkedNode* RemoveHead();
    // Takes one node out of the list (the caller owns it); false when the node
    // is not in this list.
    bool Remove(CLinkedNode* node);
    // The node at that position from the first, or null outside 0..count-1.
    CLinkedNode* GetAt(int32_t index) const;
    // Removes and deletes every node.
    void FreeNodes();
    void Clear()
    {
        if (m_nCount > 0)
            FreeNodes();
    }

    int32_t GetCount() const { return m_nCount; }
    CLinkedNode* GetHead() const { return m_pFirst; }
    CLinkedNode* GetTail() const { return m_pLast; }

private:
    int32_t m_nCount = 0;
    CLinkedNode* m_pFirst = nullptr;
    CLinkedNode* m_pLast = nullptr;
};
