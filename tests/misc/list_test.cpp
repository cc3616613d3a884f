#include <gtest/gtest.h>

#include <TypedList.h>

namespace {

struct Item {
    explicit Item(int v, int* deaths = nullptr) : value(v), fDeaths(deaths) {}
    ~Item()
    {
        if (fDeaths)
            (*fDeaths)++;
    }
    int value;
    int* fDeaths;
};

TEST(TypedListTest, KeepsOrderAndTestsBounds)
{
    Item a(1), b(2), c(3);
    vesk::List<Item> list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.ItemAt(0), nullptr);
    EXPECT_TRUE(list.AddItem(&a));
    EXPECT_TRUE(list.AddItem(&c));
    EXPECT_TRUE(list.AddItem(&b, 1));
    ASSERT_EQ(list.CountItems(), 3);
    for (int32 i = 0; i < list.CountItems(); i++) {
        EXPECT_EQ(list.ItemAt(i)->value, i + 1);
        EXPECT_EQ(list.ItemAtFast(i), list.ItemAt(i));
    }
    EXPECT_EQ(list.ItemAt(-1), nullptr);
    EXPECT_EQ(list.ItemAt(3), nullptr);
    EXPECT_EQ(list.IndexOf(&c), 2);
    EXPECT_EQ(list.RemoveItem(0), &a);
    EXPECT_TRUE(list.RemoveItem(&c));
    EXPECT_FALSE(list.HasItem(&c));
    EXPECT_EQ(list.CountItems(), 1);
}

TEST(TypedListTest, NeverDeletesItsItems)
{
    int deaths = 0;
    Item* items[25];
    {
        // More than one block of 20.
        vesk::List<Item>* list = new vesk::List<Item>;
        for (int i = 0; i < 25; i++) {
            items[i] = new Item(i, &deaths);
            list->AddItem(items[i]);
        }
        EXPECT_EQ(list->CountItems(), 25);
        EXPECT_EQ(list->ItemAt(24)->value, 24);
        list->MakeEmpty();
        for (int i = 0; i < 5; i++)
            list->AddItem(items[i]);
        delete list;
    }
    EXPECT_EQ(deaths, 0);
    for (Item* item : items)
        delete item;
    EXPECT_EQ(deaths, 25);
}

} // namespace
