// Unit tests of the statement module's work on the code list: removal of jumps to the label
// that follows them, labels before a jump becoming aliases of its target, jumps that could
// never run, and the resolution of alias chains recorded in either order.
#include "compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A fresh function: empty arena, code list, label tables and no pending forest.
void start_function() {
    if (!char_type) init_types();
    tree_to_code(nullptr, 0, 0);
    resolve_label_equates();
    release_arena(&function_arena);
    reset_code_list();
    labels = new_table(nullptr, LABELS);
    statement_labels = new_table(nullptr, LABELS);
    level = LOCAL;
    error_count = 0;
}

// The code list as short words: "label N", "jump N", "jump" (no target), "point", "eval".
std::vector<std::string> entries() {
    std::vector<std::string> words;
    for (CodeEntry *e = code_list.next; e; e = e->next) {
        switch (e->kind) {
        case LabelMark: words.push_back("label " + std::to_string(e->u.forest->symbols[0]->u.l.label)); break;
        case Transfer:
            if (!e->u.forest) words.push_back("jump");
            else words.push_back("jump " + std::to_string(e->u.forest->kids[0]->symbols[0]->u.l.label));
            break;
        case SourcePoint: words.push_back("point"); break;
        case Evaluate: words.push_back("eval"); break;
        default: words.push_back("kind " + std::to_string(e->kind)); break;
        }
    }
    return words;
}

using Words = std::vector<std::string>;

TEST(LabelPlacement, JumpToTheNextLabelIsRemoved) {
    start_function();
    branch(7);
    place_label(7);
    EXPECT_EQ(entries(), (Words{"label 7"}));
    EXPECT_EQ(label_symbol(7)->ref, 0);
    EXPECT_EQ(code_tail->kind, LabelMark);
}

TEST(LabelPlacement, RemovalLooksBackOverPointsAndOtherLabels) {
    start_function();
    branch(7);
    mark_source_point(nullptr);
    place_label(3);
    place_label(7);
    EXPECT_EQ(entries(), (Words{"point", "label 3", "label 7"}));
}

TEST(LabelPlacement, JumpToAnotherLabelStays) {
    start_function();
    branch(4);
    place_label(7);
    EXPECT_EQ(entries(), (Words{"jump 4", "label 7"}));
    EXPECT_EQ(label_symbol(4)->ref, 1);
}

TEST(Branch, LabelsRightBeforeAJumpBecomeAliasesOfItsTarget) {
    start_function();
    place_label(2);
    mark_source_point(nullptr);
    place_label(3);
    branch(9);
    EXPECT_EQ(entries(), (Words{"point", "jump 9"}));
    EXPECT_EQ(label_symbol(9)->ref, 3);     // the jump and one per alias
    resolve_label_equates();
    EXPECT_EQ(label_symbol(2)->u.l.equated_to, label_symbol(9));
    EXPECT_EQ(label_symbol(3)->u.l.equated_to, label_symbol(9));
    EXPECT_EQ(label_symbol(9)->u.l.equated_to, label_symbol(9));
}

TEST(Branch, ALabelBeforeAJumpToItselfStays) {
    start_function();
    place_label(5);
    branch(5);
    EXPECT_EQ(entries(), (Words{"label 5", "jump 5"}));
}

TEST(Branch, AJumpRightAfterAJumpIsNotAddedNorReported) {
    start_function();
    branch(4);
    testing::internal::CaptureStderr();
    branch(6);
    mark_source_point(nullptr);
    branch(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(entries(), (Words{"jump 4", "point"}));
    EXPECT_EQ(label_symbol(6)->ref, 0);
}

TEST(Branch, NoTargetClosesTheFlowWithAnEmptyJump) {
    start_function();
    mark_source_point(nullptr);
    branch(0);
    EXPECT_EQ(entries(), (Words{"point", "jump"}));
}

// Aliases a -> b and b -> c, recorded in both orders, all end at c.
TEST(LabelEquates, ChainsResolveToTheirLastLabelInEitherOrder) {
    struct Order {
        int first_old, first_new, second_old, second_new;
    };
    for (Order order : {Order{1, 2, 2, 3}, Order{2, 3, 1, 2}}) {
        start_function();
        alias_labels(label_symbol(order.first_old), label_symbol(order.first_new));
        alias_labels(label_symbol(order.second_old), label_symbol(order.second_new));
        resolve_label_equates();
        EXPECT_EQ(label_symbol(1)->u.l.equated_to, label_symbol(3)) << order.first_old << "->" << order.first_new;
        EXPECT_EQ(label_symbol(2)->u.l.equated_to, label_symbol(3));
        EXPECT_EQ(label_symbol(3)->u.l.equated_to, label_symbol(3));
    }
}

TEST(LabelEquates, ResolvingEmptiesTheList) {
    start_function();
    alias_labels(label_symbol(1), label_symbol(2));
    resolve_label_equates();
    label_symbol(1)->u.l.equated_to = label_symbol(1);
    resolve_label_equates();
    EXPECT_EQ(label_symbol(1)->u.l.equated_to, label_symbol(1));
}

}  // namespace
