/*
 * Keeps the chain, both end pointers and the count in step as nodes come and go. RemoveHead and
 * FreeNodes both go through Remove, which lowers the count by one per node.
 */
#include "LinkedList.h"

void CLinkedNode::Unlink()
{
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
    m_pNext = nullptr;
    m_pPrev = nullptr;
}

int CLinkedList::AddTail(CLinkedNode* node)
{
    if (!node)
        return 0;
    // The node must not be in a chain: its old links are overwritten without telling its
    // neighbours.
    node->m_pNext = nullptr;
    node->m_pPrev = m_pLast;
    const int hadNodes = m_pLast != nullptr;
    if (m_pLast)
        m_pLast->m_pNext = node;
    else
        m_pFirst = node;
    m_pLast = node;
    ++m_nCount;
    return hadNodes;
}

CLinkedNode* CLinkedList::RemoveHead()
{
    CLinkedNode* node = m_pFirst;
    if (!node)
        return nullptr;
    Remove(node);
    return node;
}

bool CLinkedList::Remove(CLinkedNode* node)
{
    if (!node || m_nCount == 0)
        return false;
    // A node with no predecessor must be our first, one with no successor our
    // last; anything else belongs to another chain.
    if (!node->m_pPrev && node != m_pFirst)
        return false;
    if (!node->m_pNext && node != m_pLast)
        return false;
    // The ends move first, while the node's links are still there; Unlink clears them.
    if (node == m_pFirst)
        m_pFirst = node->m_pNext;
    if (node == m_pLast)
        m_pLast = node->m_pPrev;
    node->Unlink();
    --m_nCount;
    return true;
}

CLinkedNode* CLinkedList::GetAt(int32_t index) const
{
    if (index < 0 || index >= m_nCount)
        return nullptr;
    CLinkedNode* node = m_pFirst;
    while (node && index-- > 0)
        node = node->m_pNext;
    return node;
}

void CLinkedList::FreeNodes()
{
    // Each node is unlinked before its deletion, so the Unlink in its destructor finds nothing to
    // do.
    while (CLinkedNode* node = RemoveHead())
        delete node;
    m_nCount = 0;
    m_pFirst = m_pLast = nullptr;
}
