// Statements: the statement parser that turns a function body into the code list (source
// points, labels, statement forests and unconditional jumps), the numbering of the labels
// that loops and conditionals take, the removal of jumps to the next label and the aliasing
// of labels that stand right before a jump, returns, and the reference weight that makes
// uses inside loops count more. Switch statements collect their cases while the body is
// parsed and put their dispatch (compare-and-branch chains and jump tables arranged as a
// binary decision on the selector) in front of the body. Needs the expression parser, the
// DAG builder and the code list; the block parser of the declarations module reads
// compound statements.
#include "compiler.h"

static const char stmt_source[] = "..\\..\\c\\stmt";

// The cases of one switch statement, collected while its body is parsed; the dispatch is
// built from them after the body. The arrays live in the function arena.
struct SwitchRecord {
    Symbol *selector;       // the variable whose value is tested
    int label;              // the default target when there is no default; label + 1 is the exit
    Symbol *default_label;  // label of the default group, or null until one is seen
    int32_t count;          // case values collected
    int32_t capacity;       // size of the two arrays
    int32_t *values;        // the case values in ascending order
    Symbol **labels;        // for each value, the label of its case group
};

// One pending label equivalence: old stands for new; inner is the record that says where
// new itself goes, so that chains of aliases resolve to their last label.
struct LabelEquate {
    Symbol *old_label;
    Symbol *new_label;      // null once resolved
    LabelEquate *inner;
    LabelEquate *next;      // the next older record
    LabelEquate *next_to;   // the next older record of the same new label
    LabelEquate *next_from; // the next older record of the same old label
};

// the equivalences recorded in the current function, newest first
static LabelEquate *equates;

int reference_weight = 1000;    // the weight of one use of a variable at this point

// Recovery stops at statement keywords, expression starters and the closing brace.
static const char statement_stops[] = {IF, ID, '}', 0};

static bool starts_expression() { return token_kind(t) == ID; }
static bool is_referenced_label(int n) {
    Symbol *label = find_label(n);
    return label && label->ref > 0;
}
static void flush_forest() { tree_to_code(nullptr, 0, 0); }

// ---------------------------------------------------------------------------------------
// The code list: source points, labels and jumps

void mark_source_point(SourcePos *pos) {
    CodeEntry *e = new_code_entry(SourcePoint);
    e->u.point = pos ? *pos : current_pos;
    // profile counts would set the reference weight here, and point hooks add their trees
}

static CodeEntry *skip_back(CodeEntry *e, int below_kind) {
    while (e->kind < below_kind) e = e->prev;
    return e;
}

static bool jumps_to(CodeEntry *e, Symbol *label) {
    if (e->kind != Transfer || !e->u.forest) return false;
    Node *jump = e->u.forest;
    return jump->op == JUMP + V && jump->kids[0] && jump->kids[0]->op == ADDRG + P && jump->kids[0]->symbols[0] == label;
}

static void unlink_entry(CodeEntry *e) {
    e->prev->next = e->next;
    if (e->next) e->next->prev = e->prev;
    else code_tail = e->prev;
}

// Jumps straight to the label being placed are dropped, looking back over blocks, locals,
// points and other labels (kinds below ListStart).
void place_label(int n) {
    flush_forest();
    Symbol *label = label_symbol(n);
    CodeEntry *e = new_code_entry(LabelMark);
    e->u.forest = make_node(LABEL + V, nullptr, nullptr, label);
    for (CodeEntry *p = skip_back(e->prev, ListStart); jumps_to(p, label); p = skip_back(p->prev, ListStart)) {
        ASSERT_AT(p->next, stmt_source, 115);
        label->ref--;
        unlink_entry(p);
    }
}

// Labels that stand right before the jump (looking back over kinds below LabelMark) become
// aliases of its target; a jump right after another jump could never run and is not added.
void branch(int n) {
    flush_forest();
    CodeEntry *p = skip_back(code_tail, LabelMark);
    if (n) {
        Symbol *target = label_symbol(n);
        while (p->kind == LabelMark && p->u.forest->symbols[0] != target) {
            alias_labels(p->u.forest->symbols[0], target);
            target->ref++;
            unlink_entry(p);
            p = skip_back(p->prev, LabelMark);
        }
    }
    if (p->kind == Transfer) return;
    CodeEntry *e = new_code_entry(Transfer);
    e->u.forest = n ? jump_node(n) : nullptr;
}

// Of the older records, those whose new label is old_label get the new record as their inner
// one, and the new record's inner one is the oldest of the others whose old label is
// new_label. Each label keeps its records of both kinds, so a function of many equates does
// not look at all of them for every new one.
void alias_labels(Symbol *old_label, Symbol *new_label) {
    LabelEquate *r = new_record<LabelEquate>(&function_arena);
    r->old_label = old_label;
    r->new_label = new_label;
    for (LabelEquate *q = old_label->u.l.equates_to; q; q = q->next_to) q->inner = r;
    for (LabelEquate *q = new_label->u.l.equates_from; q; q = q->next_from)
        if (q->new_label != old_label) r->inner = q;
    r->next = equates;
    equates = r;
    r->next_to = new_label->u.l.equates_to;
    new_label->u.l.equates_to = r;
    r->next_from = old_label->u.l.equates_from;
    old_label->u.l.equates_from = r;
}

static void resolve_equate(LabelEquate *r) {
    if (!r->new_label) return;
    if (r->inner) resolve_equate(r->inner);
    r->old_label->u.l.equated_to = r->new_label->u.l.equated_to;
    r->new_label = nullptr;
}

// The labels forget their records too, so an equate made later starts a new list.
void resolve_label_equates() {
    for (LabelEquate *r = equates; r; r = r->next) {
        r->old_label->u.l.equates_from = nullptr;
        r->new_label->u.l.equates_to = nullptr;
    }
    for (LabelEquate *r = equates; r; r = r->next) resolve_equate(r);
    equates = nullptr;
}

// ---------------------------------------------------------------------------------------
// Returns

// The local or parameter whose address a returned pointer might be.
static Symbol *returned_local(Tree *p) {
    while (p) {
        int op = generic_op(p->op);
        if (op == ARG || op == INDIR || op == CALL) return nullptr;
        if (op == ADDRF || op == ADDRL) return p->u.sym;
        if (op == ASGN || op == RIGHT) {
            p = p->kids[1] ? p->kids[1] : p->kids[0];
        } else if (op == COND) {
            p = p->kids[1];
        } else {
            if (Symbol *s = returned_local(p->kids[0])) return s;
            p = p->kids[1];
        }
    }
    return nullptr;
}

static void check_returned_pointer(Tree *p) {
    Symbol *s = returned_local(p);
    if (!s) return;
    const char *what = s->scope == PARAM ? "parameter" : "local";
    if (s->generated || s->computed) warning("pointer to a %s is an illegal return value\n", what);
    else warning("pointer to %s `%s' is an illegal return value\n", what, s->name);
}

// A struct result is written through the hidden pointer; a struct-valued call writes
// straight into the caller's block.
static void return_struct(Tree *p) {
    Tree *result;
    if (p->op == RIGHT && p->kids[0] && p->kids[0]->op == CALL + B && p->kids[1] && p->kids[1]->op == INDIR + B) {
        p->kids[0]->kids[1] = identifier_tree(return_value_symbol);
        result = p->kids[0];
    } else {
        result = build_assignment(ASGN, rvalue_tree(identifier_tree(return_value_symbol)), p);
    }
    tree_to_code(result, 0, 0);
    // return hooks would run here with the result block
}

static Tree *return_value_tree(Tree *p) {
    Type *ret = return_type(current_function->type);
    p = decay(p);
    if (Type *ty = assignable_type(ret, p)) p = convert(p, ty);
    else error("illegal return type; found `%t' expected `%t'\n", p->type, ret);
    if (return_value_symbol) {
        return_struct(p);
        return make_tree(RET + V, void_type, nullptr, nullptr);
    }
    // return hooks would run here with the value held in a local
    p = convert(p, promote(p->type));
    if (unqualified(p->type)->op == POINTER) {
        check_returned_pointer(p);
        p = convert(p, unsigned_type);
    }
    int op = unqualified(p->type)->op;
    int suffix = (op >= CHAR && op <= UNSIGNED) || op == ENUM ? I : type_suffix(p->type);
    return make_tree(RET + suffix, p->type, p, nullptr);
}

void emit_return(Tree *p, int exit_label) {
    Tree *ret = p ? return_value_tree(p) : make_tree(RET + V, void_type, nullptr, nullptr);
    tree_to_code(ret, 0, 0);
    branch(exit_label);
}

// return-statement = "return" [ expression ] ";"
static void parse_return() {
    t = next_token();
    mark_source_point(nullptr);
    Type *ret = return_type(current_function->type);
    int exit_label = current_function->u.f.exit_label;
    if (t == ';') {
        if (ret != void_type && (ret != int_type || strict_level > 0)) warning("missing return value\n");
        emit_return(nullptr, exit_label);
    } else if (ret == void_type) {
        error("extraneous return value\n");
        parse_expression(0);
        emit_return(nullptr, exit_label);
    } else {
        emit_return(parse_expression(0), exit_label);
    }
    expect(';');
}

// ---------------------------------------------------------------------------------------
// Conditionals and loops; L is the first of the statement's label numbers

static void lower_weight() {
    reference_weight /= 2;
    if (reference_weight == 0) reference_weight = 1;
}

// if-statement = "if" "(" expression ")" statement [ "else" statement ]
static void parse_if(int L, int loop, SwitchRecord *record, int depth) {
    t = next_token();
    expect('(');
    mark_source_point(nullptr);
    tree_to_code(parse_test(')'), 0, L);
    lower_weight();
    parse_statement(loop, record, depth);
    if (t == ELSE) {
        branch(L + 1);
        t = next_token();
        place_label(L);
        parse_statement(loop, record, depth);
        if (is_referenced_label(L + 1)) place_label(L + 1);
    } else {
        place_label(L);
    }
}

// while-statement = "while" "(" expression ")" statement
static void parse_while(int L, SwitchRecord *record, int depth) {
    reference_weight *= 10;
    t = next_token();
    expect('(');
    flush_forest();
    SourcePos pos = current_pos;
    Tree *test = with_arena_trees(parse_test, ')');
    if (generic_op(test->op) == CNST || debug_level == 2) {
        place_label(L);
        place_label(L + 1);
        mark_source_point(&pos);
        tree_to_code(test, 0, L + 2);
        parse_statement(L, record, depth);
        branch(L);
    } else {
        branch(L + 1);
        place_label(L);
        parse_statement(L, record, depth);
        place_label(L + 1);
        mark_source_point(&pos);
        tree_to_code(test, L, 0);
    }
    if (is_referenced_label(L + 2)) place_label(L + 2);
}

// do-statement = "do" statement "while" "(" expression ")" ";"
static void parse_do(int L, SwitchRecord *record, int depth) {
    reference_weight *= 10;
    t = next_token();
    place_label(L);
    parse_statement(L, record, depth);
    place_label(L + 1);
    expect(WHILE);
    expect('(');
    mark_source_point(nullptr);
    tree_to_code(parse_test(')'), L, 0);
    if (is_referenced_label(L + 2)) place_label(L + 2);
}

static bool is_address_of_symbol(Tree *p) {
    return p->op == ADDRG + P || p->op == ADDRF + P || p->op == ADDRL + P;
}

static bool is_comparison(int op) { return op >= EQ && op <= NE; }

// The value of a for loop's first test when the initialization makes it known: the test
// can then be skipped on entry.
static int initially_true(Tree *init, Tree *test) {
    if (!init || !test || generic_op(init->op) != ASGN || !is_address_of_symbol(init->kids[0]) ||
        generic_op(init->kids[1]->op) != CNST)
        return 0;
    Symbol *v = init->kids[0]->u.sym;
    Tree *value = init->kids[1];
    if (!is_comparison(generic_op(test->op))) return 0;
    Tree *left = test->kids[0], *right = test->kids[1];
    if (generic_op(left->op) != INDIR || !is_address_of_symbol(left->kids[0]) || left->kids[0]->u.sym != v ||
        right->op != value->op)
        return 0;
    Tree *folded = simplify(generic_op(test->op), test->type, value, right);
    return folded->op == CNST + I ? folded->u.v.i : 0;
}

struct ForParts {
    Tree *init, *test, *increment;
    SourcePos test_pos, increment_pos;
};

static void parse_for_header(ForParts *f) {
    t = next_token();
    expect('(');
    mark_source_point(nullptr);
    f->init = nullptr;
    if (starts_expression()) f->init = parse_statement_expression(';');
    else expect(';');
    tree_to_code(f->init, 0, 0);
    f->test_pos = current_pos;
    reference_weight *= 10;
    f->test = nullptr;
    if (starts_expression()) f->test = with_arena_trees(parse_test, ';');
    else expect(';');
    f->increment_pos = current_pos;
    f->increment = nullptr;
    if (starts_expression()) f->increment = with_arena_trees(parse_statement_expression, ')');
    else expect_or_skip(')', statement_stops);
}

// The test at the top, as the debugger's line order wants it.
static void for_test_at_top(int L, ForParts *f, SwitchRecord *record, int depth) {
    place_label(L);
    mark_source_point(&f->test_pos);
    if (f->test) tree_to_code(f->test, 0, L + 2);
    parse_statement(L, record, depth);
    place_label(L + 1);
    mark_source_point(&f->increment_pos);
    if (f->increment) tree_to_code(f->increment, 0, 0);
    branch(L);
}

static void for_test_at_bottom(int L, ForParts *f, SwitchRecord *record, int depth) {
    bool skip_test = f->test && initially_true(f->init, f->test);
    if (f->test && !skip_test) branch(L + 3);
    place_label(L);
    parse_statement(L, record, depth);
    place_label(L + 1);
    mark_source_point(&f->increment_pos);
    tree_to_code(f->increment, 0, 0);
    if (f->test) {
        if (!skip_test) place_label(L + 3);
        mark_source_point(&f->test_pos);
        tree_to_code(f->test, L, 0);
    } else {
        mark_source_point(&f->test_pos);
        branch(L);
    }
}

// for-statement = "for" "(" [ expression ] ";" [ expression ] ";" [ expression ] ")" statement
static void parse_for(int L, SwitchRecord *record, int depth) {
    ForParts f;
    parse_for_header(&f);
    if (debug_level == 2) for_test_at_top(L, &f, record, depth);
    else for_test_at_bottom(L, &f, record, depth);
    if (is_referenced_label(L + 2)) place_label(L + 2);
}

// ---------------------------------------------------------------------------------------
// Jumps and labels

// break and continue leave or restart the innermost loop (break: the innermost switch when
// that is nearer).
static void parse_loop_jump(int loop, SwitchRecord *record) {
    int keyword = t;
    flush_forest();
    mark_source_point(nullptr);
    if (keyword == BREAK && record && record->label > loop) branch(record->label + 1);
    else if (loop) branch(keyword == BREAK ? loop + 2 : loop + 1);
    else error("illegal %k statement\n", keyword);
    t = next_token();
    expect(';');
}

static Symbol *statement_label(const char *name) {
    Symbol *p = lookup(name, statement_labels);
    if (!p) {
        p = install(name, &statement_labels, 0);
        p->u.l.label = next_label(1);
        p->u.l.equated_to = p;
        p->decl_pos = current_pos;
    }
    return p;
}

// goto-statement = "goto" identifier ";"
static void parse_goto() {
    flush_forest();
    mark_source_point(nullptr);
    t = next_token();
    if (t == ID) {
        Symbol *p = statement_label(token);
        p->ref++;
        record_use(p, &current_pos);
        branch(p->u.l.label);
        t = next_token();
    } else {
        error("missing label in goto\n");
    }
    expect(';');
}

// labeled-statement = identifier ":" statement
static void parse_labeled(int loop, SwitchRecord *record, int depth) {
    Symbol *p = statement_label(token);
    if (p->defined) error("redefinition of label `%s' previously defined at %w\n", p->name, &p->decl_pos);
    p->defined = 1;
    p->decl_pos = current_pos;
    place_label(p->u.l.label);
    t = next_token();
    expect(':');
    parse_statement(loop, record, depth);
}

// ---------------------------------------------------------------------------------------
// Switch statements: the cases are collected while the body is parsed; the dispatch is
// built after it and spliced in front of it.

enum { FIRST_CASE_CAPACITY = 512, SMALL_CLUSTER = 3, HUGE_TABLE = 9999 };

// Enumerations count as integers here: an enumeration selector is promoted to int like a char.
static bool is_integral_type(Type *ty) {
    int op = unqualified(ty)->op;
    return (op >= CHAR && op <= UNSIGNED) || op == ENUM;
}

// The dispatch compares the selector converted to int, so a case value is kept as the int
// the target sees: the promoted types are one word wide, and the folder works in 32 bits.
static int target_int_value(Tree *c) {
    if (c->type->size == 2) return int16_t(c->u.v.u & 0xffff);
    return c->u.v.i;
}

static void grow_cases(SwitchRecord *record) {
    int capacity = record->capacity * 2;
    int *values = static_cast<int *>(allocate(capacity * sizeof(int), &function_arena));
    Symbol **case_labels = static_cast<Symbol **>(allocate(capacity * sizeof(Symbol *), &function_arena));
    for (int i = 0; i < record->count; i++) {
        values[i] = record->values[i];
        case_labels[i] = record->labels[i];
    }
    record->capacity = capacity;
    record->values = values;
    record->labels = case_labels;
}

// Inserts v in order; a duplicate is reported but kept, so the dispatch can still be built.
static void add_case(SwitchRecord *record, int v, int n) {
    if (record->count == record->capacity) grow_cases(record);
    int i = record->count;
    for (; i > 0 && record->values[i - 1] >= v; i--) {
        record->values[i] = record->values[i - 1];
        record->labels[i] = record->labels[i - 1];
    }
    if (i < record->count && record->values[i] == v) error("duplicate case label `%d'\n", v);
    record->values[i] = v;
    record->labels[i] = label_symbol(n);
    record->count++;
    if (strict_level > 1 && record->count == 258) warning("more than 257 cases in a switch statement\n");
}

// A jump to label n when "selector op v" holds, added to the pending forest.
static void compare_and_branch(int op, Symbol *selector, int v, int n) {
    Tree *test = build_equality(op, convert(identifier_tree(selector), int_type), make_constant(v, int_type));
    dag_from_tree(test, n, 0);
}

static int label_number(Symbol *label) { return label->u.l.label; }

// Up to three cases are tested one by one; lo and hi are where values below and above the
// cluster go, 0 when they fall through to the code that follows.
static void emit_case_tests(SwitchRecord *record, int i, int j, int lo, int hi) {
    for (int x = i; x <= j; x++)
        compare_and_branch(EQ, record->selector, record->values[x], label_number(record->labels[x]));
    if (lo && lo == hi) {
        branch(lo);
    } else if (lo) {
        compare_and_branch(LT, record->selector, record->values[i], lo);
        if (hi) compare_and_branch(GT, record->selector, record->values[j], hi);
    } else if (hi) {
        compare_and_branch(GT, record->selector, record->values[j], hi);
    }
    flush_forest();
}

// More cases jump through a table indexed by the selector's distance from the first value;
// values out of the table's range leave through lo and hi, or fall through past the table.
static void emit_table_dispatch(SwitchRecord *record, int i, int j, int lo, int hi) {
    int *v = record->values;
    int past = next_label(1);
    Type *table_type = array_of(void_ptr_type, v[j] - v[i] + 1, void_ptr_type->align);
    Symbol *table = new_generated_symbol(STATIC, table_type, GLOBAL);
    compare_and_branch(LT, record->selector, v[i], lo ? lo : past);
    compare_and_branch(GT, record->selector, v[j], hi ? hi : past);
    Tree *index = build_subtract(SUB, convert(identifier_tree(record->selector), int_type), make_constant(v[i], int_type));
    Tree *entry = build_add(ADD, decay(identifier_tree(table)), index);
    tree_to_code(make_tree(JUMP, void_type, rvalue_tree(entry), nullptr), 0, 0);
    CodeEntry *e = new_code_entry(JumpTable);
    e->u.table.selector = record->selector;
    e->u.table.table = table;
    e->u.table.default_label = record->default_label;
    e->u.table.count = j - i + 1;
    e->u.table.values = &v[i];
    e->u.table.labels = &record->labels[i];
    branch(0);
    place_label(past);
    if (v[j] - v[i] + 1 > HUGE_TABLE) warning("switch generates a huge table\n");
}

// The cluster whose range holds the value k, or, when k lies in a gap, the nearer of the
// clusters beside the gap.
static int find_pivot_cluster(int *v, int *b, int lb, int ub, long long k) {
    int l = lb, u = ub, mid = lb;
    while (l <= u) {
        mid = (l + u) / 2;
        if (v[b[mid]] > k) u = mid - 1;
        else if (v[b[mid + 1] - 1] < k) l = mid + 1;
        else return mid;
    }
    int i = b[mid], j = b[mid + 1] - 1;
    if (v[i] > k && mid > lb && v[i] - k > k - v[i - 1]) return mid - 1;
    if (v[j] < k && mid < ub && k - v[j] > v[j + 1] - k) return mid + 1;
    return mid;
}

// One node of the decision tree on the clusters lb to ub, then its subtrees; n counts the
// nodes still to come, so the last one emitted sees 0 and falls through to the default jump.
static int emit_dispatch(SwitchRecord *record, int *b, int lb, int ub, int n) {
    int *v = record->values;
    long long k = (long long)((double(v[b[ub + 1] - 1]) + v[b[lb]] + 1) / 2.0);
    int mid = find_pivot_cluster(v, b, lb, ub, k);
    int i = b[mid], j = b[mid + 1] - 1;
    int lo = label_number(record->default_label), hi = lo;
    if (mid > lb) {
        lo = 0;
        if (mid < ub) hi = next_label(1);
    } else if (mid < ub) {
        hi = 0;
    }
    if (n == 0) lo = hi = 0;
    if (j - i + 1 <= SMALL_CLUSTER) emit_case_tests(record, i, j, lo, hi);
    else emit_table_dispatch(record, i, j, lo, hi);
    if (mid > lb) n = emit_dispatch(record, b, lb, mid - 1, n - 1);
    if (mid < ub) {
        if (hi) place_label(hi);
        return emit_dispatch(record, b, mid + 1, ub, n - 1);
    }
    return n;
}

// Clusters grow while they stay at least switch_density full and the next case does not
// make a denser cluster of its own.
static void partition_cases(SwitchRecord *record) {
    if (record->count == 0) return;
    int *v = record->values;
    int *b = static_cast<int *>(allocate((record->count + 1) * sizeof(int), &function_arena));
    int nb = 0;
    for (int i = 0; i < record->count; i++) {
        b[nb] = i;
        while (nb > 0) {
            double d = (i - b[nb - 1] + 1) / (double(v[i]) - v[b[nb - 1]] + 1);
            if (d < switch_density) break;
            if (i < record->count - 1) {
                double d2 = (i - b[nb] + 2) / (double(v[i + 1]) - v[b[nb]] + 1);
                if (d2 > d) break;
            }
            nb--;
        }
        nb++;
    }
    b[nb] = record->count;
    emit_dispatch(record, b, 0, nb - 1, nb - 1);
}

// The switch expression's own variable is tested directly when reading it again gives the
// same value; anything else is evaluated once into a register variable.
static Symbol *switch_selector(Tree *e) {
    if (generic_op(e->op) == INDIR) {
        Tree *address = e->kids[0];
        bool named = address->op == ADDRG + P || address->op == ADDRF + P || address->op == ADDRL + P;
        if (named && address->u.sym->type == e->type && e->type->op != VOLATILE && e->type->op != CONST_VOLATILE) {
            flush_forest();
            return address->u.sym;
        }
    }
    Symbol *p = new_generated_symbol(REGISTER, e->type, level);
    declare_local(p);
    tree_to_code(assign_to_symbol(p, e), 0, 0);
    return p;
}

static Tree *parse_switch_expression() {
    t = next_token();
    expect('(');
    mark_source_point(nullptr);
    Tree *e = parse_expression(')');
    if (!is_integral_type(e->type)) {
        error("illegal type `%t' in switch expression\n", e->type);
        e = retype_tree(e, int_type);
    }
    return convert(e, promote(e->type));
}

// The dispatch is made at the end of the list and then moved in front of the body, which
// starts right after the marker entry.
static void splice_dispatch(CodeEntry *marker, SwitchRecord *record) {
    CodeEntry *tail = code_tail, *body = marker->next;
    code_tail = marker->prev;
    code_tail->next = nullptr;
    partition_cases(record);
    branch(record->label);
    if (!body) return;
    code_tail->next = body;
    body->prev = code_tail;
    code_tail = tail;
}

// switch-statement = "switch" "(" expression ")" statement
static void parse_switch(int loop, int label, int depth) {
    Tree *e = parse_switch_expression();
    SwitchRecord *record = new_record<SwitchRecord>(&function_arena);
    record->selector = switch_selector(e);
    CodeEntry *marker = new_code_entry(JumpTable);
    record->label = label;
    record->capacity = FIRST_CASE_CAPACITY;
    record->values = static_cast<int *>(allocate(FIRST_CASE_CAPACITY * sizeof(int), &function_arena));
    record->labels = static_cast<Symbol **>(allocate(FIRST_CASE_CAPACITY * sizeof(Symbol *), &function_arena));
    reference_weight /= 10;
    if (reference_weight == 0) reference_weight = 1;
    parse_statement(loop, record, depth);
    if (!record->default_label) {
        record->default_label = label_symbol(label);
        place_label(label);
        if (record->count == 0) warning("switch statement with no cases\n");
    }
    if (is_referenced_label(label + 1)) place_label(label + 1);
    splice_dispatch(marker, record);
}

// A case value must be an integer constant; it is recorded as a value of the selector's
// type, so a value out of that type's range warns.
static void parse_case_value(SwitchRecord *record, int n) {
    t = next_token();
    Tree *v = parse_constant_expression(':');
    if (generic_op(v->op) != CNST || !is_integral_type(v->type)) {
        error("case label must be a constant integer expression\n");
    } else if (record) {
        constant_required++;
        Tree *c = convert(v, record->selector->type);
        constant_required--;
        add_case(record, target_int_value(generic_op(c->op) == CNST ? c : v), n);
    }
    reset_tree_pool();
}

// case-group = "case" constant-expression ":" { "case" constant-expression ":" } statement
// All values of one group share one label. Outside a switch the values are still checked.
static void parse_case(int loop, SwitchRecord *record, int depth) {
    if (!record) error("illegal case label\n");
    int n = next_label(1);
    place_label(n);
    while (t == CASE) parse_case_value(record, n);
    parse_statement(loop, record, depth);
}

// default-group = "default" ":" statement
static void parse_default(int loop, SwitchRecord *record, int depth) {
    if (!record) {
        error("illegal default label\n");
    } else if (record->default_label) {
        error("extra default label\n");
    } else {
        record->default_label = label_symbol(record->label);
        place_label(record->label);
    }
    t = next_token();
    expect(':');
    parse_statement(loop, record, depth);
}

// ---------------------------------------------------------------------------------------
// Statements

// Consecutive expression statements share one forest and its sharing table, so a value
// loaded by one can be reused by the next, until something empties the table.
static void parse_expression_statement() {
    dag_from_tree(parse_statement_expression(0), 0, 0);
    int shared = shared_node_count();
    if (debug_level > 1 || shared == 0 || shared > 200) flush_forest();
    reset_tree_pool();
}

static void parse_simple_statement() {
    mark_source_point(nullptr);
    if (starts_expression()) {
        parse_expression_statement();
    } else {
        error("unrecognized statement\n");
        t = next_token();
    }
    expect(';');
}

static void parse_statement_by_token(int loop, SwitchRecord *record, int depth) {
    switch (t) {
    case IF: parse_if(next_label(2), loop, record, depth + 1); break;
    case WHILE: parse_while(next_label(3), record, depth + 1); break;
    case DO:
        parse_do(next_label(3), record, depth + 1);
        expect(';');
        break;
    case FOR: parse_for(next_label(4), record, depth + 1); break;
    case SWITCH: parse_switch(loop, next_label(2), depth + 1); break;
    case CASE: parse_case(loop, record, depth); break;
    case DEFAULT: parse_default(loop, record, depth); break;
    case RETURN: parse_return(); break;
    case BREAK: case CONTINUE: parse_loop_jump(loop, record); break;
    case GOTO: parse_goto(); break;
    case '{': parse_compound(loop, record, depth + 1); break;
    case ';':
        mark_source_point(nullptr);
        t = next_token();
        break;
    default:
        if (t == ID && peek_char() == ':') parse_labeled(loop, record, depth);
        else parse_simple_statement();
    }
}

void parse_statement(int loop, SwitchRecord *record, int depth) {
    int saved_weight = reference_weight;
    if (strict_level > 1 && depth == 15) warning("more than 15 levels of nested statements\n");
    parse_statement_by_token(loop, record, depth);
    int kind = token_kind(t);
    if (kind != IF && kind != ID && t != '}' && t != EOI) {
        error("illegal statement termination\n");
        skip_until(0, statement_stops);
    }
    reference_weight = saved_weight;
}
