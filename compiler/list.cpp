// Lists: circular singly linked lists of pointers, held by their last node, used to collect
// items before they become null-terminated arrays. Freed nodes are kept for reuse.
#include "compiler.h"

// nodes given back by list_to_array
static List *free_nodes;

List *list_append(void *item, List *list) {
    List *node = free_nodes;
    if (node) free_nodes = node->link;
    else node = new_record<List>(&permanent_arena);
    if (!list) {
        node->link = node;
    } else {
        node->link = list->link;
        list->link = node;
    }
    node->item = item;
    return node;
}

int list_length(List *list) {
    int n = 0;
    if (list) {
        List *p = list;
        do n++; while ((p = p->link) != list);
    }
    return n;
}

void **list_to_array(List *list, void **array) {
    int n = list_length(list);
    if (!array) array = static_cast<void **>(allocate(size_t(n + 1) * sizeof(void *), &function_arena));
    int i = 0;
    if (list) {
        List *p = list->link;   // the first node
        list->link = nullptr;   // open the circle
        while (p) {
            List *next = p->link;
            array[i++] = p->item;
            p->link = free_nodes;
            free_nodes = p;
            p = next;
        }
    }
    array[i] = nullptr;
    return array;
}
