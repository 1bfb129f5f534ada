/*
 * Builds small lists of Item nodes and checks what happens when nodes are added, looked up, taken
 * out and freed. Values reads a list back in both directions and compares the length with
 * GetCount, so a link broken on one side shows up. A list deletes the nodes still in it; a node
 * taken out with RemoveHead or Remove belongs to the caller, which is why the tests delete those
 * themselves.
 */
#include "LinkedList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct Item : CLinkedNode {
    explicit Item(int v, int* deleted = nullptr) : value(v), deletedCount(deleted) {}
    // Runs on deletion through a CLinkedNode pointer too, since the base destructor is virtual;
    // that is how FreeNodes reaches the counter.
    ~Item() override
    {
        if (deletedCount)
            ++*deletedCount;
    }
    int value;
    int* deletedCount;
};

// Casts each node to Item unchecked, so the list may hold nothing else.
std::vector<int> Values(const CLinkedList& list)
{
    std::vector<int> out;
    for (CLinkedNode* n = list.GetHead(); n; n = n->m_pNext)
        out.push_back(static_cast<Item*>(n)->value);
    // The backward chain must agree with the forward one.
    std::vector<int> back;
    // Each value goes in at the front: walking 3, 2, 1 from the tail gives 1, 2, 3 again.
    for (CLinkedNode* n = list.GetTail(); n; n = n->m_pPrev)
        back.insert(back.begin(), static_cast<Item*>(n)->value);
    EXPECT_EQ(out, back);
    EXPECT_EQ(static_cast<int>(out.size()), list.GetCount());
    return out;
}
} // namespace

TEST(LinkedList, AddTailReportsWhetherListHadNodes)
{
    CLinkedList list;
    EXPECT_EQ(list.AddTail(nullptr), 0);
    // The result tells the state before the call, so 0 here does not mean that the node was
    // refused.
    EXPECT_EQ(list.AddTail(new Item(1)), 0);
    EXPECT_NE(list.AddTail(new Item(2)), 0);
    EXPECT_NE(list.AddTail(new Item(3)), 0);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
}

TEST(LinkedList, GetAtBounds)
{
    CLinkedList list;
    EXPECT_EQ(list.GetAt(0), nullptr);
    for (int i = 0; i < 4; ++i)
        list.AddTail(new Item(i * 10));
    EXPECT_EQ(static_cast<Item*>(list.GetAt(0))->value, 0);
    EXPECT_EQ(static_cast<Item*>(list.GetAt(3))->value, 30);
    EXPECT_EQ(list.GetAt(4), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST(LinkedList, RemoveHeadOnEmptyAndFull)
{
    CLinkedList list;
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    list.AddTail(new Item(1));
    list.AddTail(new Item(2));
    CLinkedNode* head = list.RemoveHead();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(static_cast<Item*>(head)->value, 1);
    EXPECT_EQ(head->m_pNext, nullptr);
    EXPECT_EQ(head->m_pPrev, nullptr);
    delete head;
    EXPECT_EQ(Values(list), (std::vector<int>{2}));
    delete list.RemoveHead();
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
}

// Taking out the first, a middle and the last node must leave both chains
// intact; a middle node used to stay linked from its neighbours.
TEST(LinkedList, RemoveFirstMiddleLast)
{
    struct Case {
        int index;
        std::vector<int> rest;
    };
    const Case cases[] = {{0, {2, 3, 4}}, {1, {1, 3, 4}}, {2, {1, 2, 4}}, {3, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CLinkedList list;
        for (int v = 1; v <= 4; ++v)
            list.AddTail(new Item(v));
        CLinkedNode* node = list.GetAt(c.index);
        // Stops the test on failure: the node would still belong to the list and be deleted twice,
        // below and by the list.
        ASSERT_TRUE(list.Remove(node));
        EXPECT_EQ(node->m_pNext, nullptr);
        EXPECT_EQ(node->m_pPrev, nullptr);
        delete node;
        EXPECT_EQ(Values(list), c.rest);
    }
}

TEST(LinkedList, UnlinkMiddleNodeRelinksNeighbours)
{
    Item a(1), b(2), c(3);
    a.m_pNext = &b;
    b.m_pPrev = &a;
    b.m_pNext = &c;
    c.m_pPrev = &b;
    b.Unlink();
    EXPECT_EQ(a.m_pNext, &c);
    EXPECT_EQ(c.m_pPrev, &a);
    EXPECT_EQ(b.m_pNext, nullptr);
    EXPECT_EQ(b.m_pPrev, nullptr);
    // The items are destroyed in reverse order, so a would otherwise still point at c after c is
    // gone.
    a.m_pNext = nullptr;
    c.m_pPrev = nullptr;
}

TEST(LinkedList, RemoveRefusesForeignNode)
{
    CLinkedList list, other;
    list.AddTail(new Item(1));
    other.AddTail(new Item(2));
    EXPECT_FALSE(list.Remove(other.GetHead()));
    EXPECT_FALSE(list.Remove(nullptr));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(other.GetCount(), 1);
}

TEST(LinkedList, FreeNodesDeletesEverything)
{
    // Declared outside the block because the list's destructor still counts the sixth item.
    int deleted = 0;
    {
        CLinkedList list;
        for (int v = 0; v < 5; ++v)
            list.AddTail(new Item(v, &deleted));
        list.FreeNodes();
        EXPECT_EQ(deleted, 5);
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(list.GetHead(), nullptr);
        list.AddTail(new Item(9, &deleted));
    }
    EXPECT_EQ(deleted, 6); // the destructor clears what is left
}
