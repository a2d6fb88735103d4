// Declarations: the external-declaration loop, declaration specifiers and declarators, the
// meaning of a declared name at global scope, in a block and as a parameter, function
// definitions with their two parameter views, struct, union and enum specifiers with the
// layout of members for the 16-bit target, blocks with their lists of locals, the checks
// made when a scope ends, and the finishing pass over the globals at the end of input.
// Needs the expression parser for sizes and local initializers, the statement parser for
// bodies, init for the data of globals, the code list, and emit_function.
#include "compiler.h"

#include <cstring>

static const char decl_source[] = "..\\..\\c\\decl";

// the operation that gives one declarator its meaning
typedef Symbol *(*Declarer)(int sclass, const char *name, Type *ty, SourcePos pos);

// One step of a declarator, from the outermost type operator towards the identifier.
struct DeclaratorNode {
    int op;                 // POINTER, ARRAY, FUNCTION, CONST or VOLATILE
    int count;              // ARRAY: element count, 0 when absent
    Type **proto;           // FUNCTION: the prototype, or null
    DeclaratorNode *inner;  // next record towards the identifier
};

Symbol *current_function;       // the function being defined; null between definitions
Symbol *return_value_symbol;    // hidden result pointer of a struct-returning function

// declarations of non-static global names so far
static int external_count;
// a global declarator's first parameter list left its scope open for a possible body
static bool params_open;
// symbols declared "register" and "auto" in the block whose declarations are being read
static List *block_registers, *block_autos;
// explicit "register" declarations of the current function, parameters included
static int register_decl_count;
// serial number of the last block opened in the current function
static int block_number;

static Type **parse_parameters(int param_level);
static void check_references(Symbol *p);
static Symbol *declare_parameter(int sclass, const char *name, Type *ty, SourcePos pos);
static void define_function(int sclass, const char *name, Type *ty, SourcePos pos);

static bool is_typedef_name() { return t == ID && tsym && tsym->sclass == TYPEDEF; }
static bool is_function(Type *ty) { return unqualified(ty)->op == FUNCTION; }
static bool is_generated_name(const char *name) { return name[0] >= '0' && name[0] <= '9'; }
static bool is_volatile(Type *ty) { return ty->op == VOLATILE || ty->op == CONST_VOLATILE; }
static bool is_aggregate(Type *ty) {
    int op = unqualified(ty)->op;
    return op == STRUCT || op == UNION || op == ARRAY;
}

// Stop sets for the recovery after a missing token.
static const char declaration_stops[] = {CHAR, STATIC, ID, 0};
static const char parameter_stops[] = {CHAR, STATIC, IF, ')', 0};

// ---------------------------------------------------------------------------------------
// Specifiers

// Kept out of line (noinline): they are rare, and inside parse_specifiers they would cost
// every declaration their registers.
[[gnu::noinline]] static Type *parse_struct_specifier(int op);
[[gnu::noinline]] static Type *parse_enum_specifier();

static void fill_slot(int *slot, int value) {
    if (*slot) error("invalid use of `%k'\n", t);
    *slot = value;
}

static Type *basic_keyword_type(int code) {
    switch (code) {
    case FLOAT: return float_type;
    case DOUBLE: return double_type;
    case CHAR: return char_type;
    case VOID: return void_type;
    default: return int_type;
    }
}

static void check_storage_class(int sclass, int spec_level) {
    if (!sclass) return;
    if (spec_level == 0 || (spec_level == PARAM && sclass != REGISTER) ||
        (spec_level == GLOBAL && sclass == REGISTER))
        error("invalid use of `%k'\n", sclass);
}

// The one type that the size, sign and base slots name together.
static Type *combine_specifiers(Type *base, int size, int sign) {
    int op = base->op;
    if ((size == SHORT && op != INT) || (size == LONG && op != INT && op != DOUBLE) ||
        (sign && op != INT && op != CHAR))
        error("invalid type specification\n");
    if (op == CHAR && sign) return sign == UNSIGNED ? unsigned_char_type : signed_char_type;
    if (size == SHORT) return sign == UNSIGNED ? unsigned_short_type : short_type;
    if (size == LONG && op == DOUBLE) return long_double_type;
    if (size == LONG) return sign == UNSIGNED ? unsigned_long_type : long_type;
    if (sign == UNSIGNED && op == INT) return unsigned_type;
    return base;
}

// specifiers = { storage-class | type-specifier | type-qualifier }
// One switch on the token: every declaration and parameter reads its specifiers here.
static Type *parse_specifiers(int spec_level, int *sclass_out) {
    int sclass = sclass_out ? 0 : AUTO, base_op = 0, size = 0, sign = 0, is_const = 0, is_vol = 0;
    Type *base = nullptr;
    bool done = false;
    while (!done) {
        int code = t;
        switch (code) {
        case AUTO: case EXTERN: case REGISTER: case STATIC: case TYPEDEF:
            fill_slot(&sclass, code);
            break;
        case CONST: fill_slot(&is_const, code); break;
        case VOLATILE: fill_slot(&is_vol, code); break;
        case SHORT: case LONG: fill_slot(&size, code); break;
        case SIGNED: case UNSIGNED: fill_slot(&sign, code); break;
        case FLOAT: case DOUBLE: case CHAR: case INT: case VOID:
            fill_slot(&base_op, code);
            base = basic_keyword_type(code);
            break;
        case STRUCT: case UNION: case ENUM:
            fill_slot(&base_op, code);
            base = code == ENUM ? parse_enum_specifier() : parse_struct_specifier(code);
            continue;       // the specifier has read its own tokens
        default:
            if (!is_typedef_name() || base_op || size || sign) {
                done = true;    // the token after the specifiers
                continue;
            }
            record_use(tsym, &current_pos);
            base = tsym->type;
            base_op = unqualified(base)->op;
            break;
        }
        t = next_token();
    }
    if (sclass_out) check_storage_class(sclass, spec_level);
    Type *ty = combine_specifiers(base ? base : int_type, size, sign);
    if (is_const) ty = qualify(CONST, ty);
    if (is_vol) ty = qualify(VOLATILE, ty);
    if (sclass_out) *sclass_out = sclass;
    return ty;
}

// ---------------------------------------------------------------------------------------
// Declarators

static DeclaratorNode *declarator_node(int op, DeclaratorNode *inner) {
    DeclaratorNode *d = new_record<DeclaratorNode>(&function_arena);
    d->op = op;
    d->inner = inner;
    return d;
}

static void check_one_parameter(Symbol *p, void *) {
    if (!p->type) error("extraneous specification for formal parameter `%s'\n", p->name);
}

// Checks the parameters of a declarator that is no definition and leaves their scope.
static void close_parameters() {
    visit_symbols(identifiers, level, check_one_parameter, nullptr);
    close_scope();
}

static DeclaratorNode *parse_array_suffix(DeclaratorNode *chain) {
    DeclaratorNode *d = declarator_node(ARRAY, chain);
    t = next_token();
    if (token_kind(t) == ID) {
        d->count = parse_integer_constant(']', 1);
        if (d->count < 1) {
            error("`%d' is an illegal array size\n", d->count);
            d->count = 1;
        }
    } else {
        expect(']');
    }
    return d;
}

// suffixes = { "(" parameters ")" | "[" [ constant-expression ] "]" }
static DeclaratorNode *parse_suffixes(DeclaratorNode *chain, int decl_level) {
    while (t == '(' || t == '[') {
        if (t == '[') {
            chain = parse_array_suffix(chain);
            continue;
        }
        t = next_token();
        chain = declarator_node(FUNCTION, chain);
        chain->proto = parse_parameters(decl_level);
        if (decl_level == 0 && !params_open) params_open = true;
        else close_parameters();
    }
    return chain;
}

static DeclaratorNode *parse_declarator_chain(const char **id_out, int decl_level);

// "*" { type-qualifier } declarator
static DeclaratorNode *parse_pointer_declarator(const char **id_out, int decl_level) {
    t = next_token();
    DeclaratorNode *first = nullptr, *outer = nullptr;
    while (t == CONST || t == VOLATILE) {
        outer = declarator_node(t, outer);
        if (!first) first = outer;
        t = next_token();
    }
    DeclaratorNode *inner = parse_declarator_chain(id_out, decl_level);
    if (first) {
        first->inner = inner;
        inner = outer;
    }
    return declarator_node(POINTER, inner);
}

// declarator = identifier | "*" declarator | "(" declarator ")" | declarator suffixes
static DeclaratorNode *parse_declarator_chain(const char **id_out, int decl_level) {
    DeclaratorNode *chain = nullptr;
    if (t == ID) {
        if (id_out) *id_out = token;
        else error("extraneous identifier `%s'\n", token);
        t = next_token();
    } else if (t == '*') {
        chain = parse_pointer_declarator(id_out, decl_level);
    } else if (t == '(') {
        t = next_token();
        if (token_kind(t) == CHAR || is_typedef_name()) {
            chain = declarator_node(FUNCTION, nullptr);
            chain->proto = parse_parameters(decl_level);
            close_parameters();
        } else {
            chain = parse_declarator_chain(id_out, decl_level);
            expect(')');
            if (!chain && !id_out) return declarator_node(FUNCTION, nullptr);
        }
    } else if (t != '[') {
        return nullptr;
    }
    return parse_suffixes(chain, decl_level);
}

static Type *parse_declarator(Type *base, const char **id_out, int decl_level) {
    Type *ty = base;
    for (DeclaratorNode *d = parse_declarator_chain(id_out, decl_level); d; d = d->inner) {
        switch (d->op) {
        case POINTER: ty = pointer_to(ty); break;
        case FUNCTION: ty = function_returning(ty, d->proto); break;
        case ARRAY: ty = array_of(ty, d->count, 0); break;
        default: ty = qualify(d->op, ty); break;
        }
    }
    if (strict_level >= 2 && ty->size > 32767) warning("more than 32767 bytes in `%t'\n", ty);
    return ty;
}

static void warn_missing_prototype(Type *ty) {
    if (strict_level > 0 && !has_prototype(ty)) warning("missing prototype\n");
}

// type-name = specifiers [ abstract-declarator ]
Type *parse_type_name() {
    Type *ty = parse_specifiers(0, nullptr);
    if (t == '*' || t == '(' || t == '[') {
        ty = parse_declarator(ty, nullptr, 1);
        warn_missing_prototype(ty);
    }
    return ty;
}

// ---------------------------------------------------------------------------------------
// Struct, union and enum specifiers

// Recovery stop sets of the member and enumerator lists.
static const char tag_body_stops[] = {IF, ',', 0};
static const char member_stops[] = {IF, CHAR, '}', 0};
static const char enumerator_stops[] = {IF, 0};

static const char *read_tag(SourcePos *tag_pos) {
    t = next_token();
    *tag_pos = current_pos;
    if (t != ID) return intern_string("");
    const char *tag = token;
    t = next_token();
    return tag;
}

// One bit field's width after ":"; kept as width + 1 in bit_end until the layout.
static void parse_bit_width(Field *f, Type *member_type) {
    Type *tested = unqualified(member_type);
    if (tested->op == ENUM) tested = tested->operand;
    if (tested != int_type && tested != unsigned_type) {
        error("`%t' is an illegal bit field type\n", member_type);
        f->type = int_type;
    }
    t = next_token();
    int16_t width = int16_t(parse_integer_constant(0, 16));
    if (width > int_type->size * 8 || width < 0) {
        error("`%d' is an illegal bit field size\n", width);
        width = 16;
    }
    if (width == 0 && !is_generated_name(f->name)) {
        warning("extraneous 0-width bit field `%t %s' ignored\n", f->type, f->name);
        f->name = intern_number(next_label(1));
    }
    f->bit_end = int16_t(width + 1);
}

// An unnamed struct or union member lends its members to the enclosing type.
// Whether the type is, or holds through unnamed members, the target.
static bool holds_unnamed(Type *from, Type *target) {
    from = unqualified(from);
    if (from == target) return true;
    if ((from->op != STRUCT && from->op != UNION) || !from->s.sym) return false;
    for (Field *m = from->s.sym->u.tag.fields; m; m = m->link)
        if (!m->name && holds_unnamed(m->type, target)) return true;
    return false;
}

// One of undefined size keeps its generated name, so the layout drops it. So does one that
// holds the type being defined (completed meanwhile by a nested definition of its tag):
// its members would otherwise be looked through without end.
static void unnamed_member(Type *ty, Field *f) {
    if (strict_level >= 2) warning("non-ANSI unnamed substructure in `%t'\n", ty);
    if (f->type->size == 0 || holds_unnamed(f->type, ty)) {
        error("undefined size for field `%t'\n", f->type);
        return;
    }
    f->name = nullptr;
}

// members = { specifiers member-declarator { "," member-declarator } ";" }
// member-declarator = declarator [ ":" constant-expression ] | ":" constant-expression
static void parse_member_declarations(Type *ty) {
    int count = 0;
    while (token_kind(t) == CHAR || is_typedef_name()) {
        Type *base = parse_specifiers(0, nullptr);
        for (;;) {
            const char *name = nullptr;
            Type *member_type = parse_declarator(base, &name, 1);
            warn_missing_prototype(member_type);
            Field *f = add_member(name, ty, member_type);
            if (t == ':') {
                parse_bit_width(f, member_type);
            } else if (!name && (unqualified(member_type)->op == STRUCT || unqualified(member_type)->op == UNION)) {
                unnamed_member(ty, f);
                break;
            } else if (!name) {
                error("field name missing\n");
            } else if (member_type->size == 0) {
                // dropped from the members, like an unnamed bit field: it may be the type
                // being defined, and an object would then hold itself
                error("undefined size for field `%t %s'\n", member_type, name);
                f->name = intern_number(next_label(1));
            }
            if (++count == 128 && strict_level >= 2) warning("more than 127 fields in `%t'\n", ty);
            if (t != ',') break;
            t = next_token();
        }
        expect_or_skip(';', member_stops);
    }
}

// The running state of a struct's layout: the next free byte and the open bit-field unit.
struct Layout {
    int32_t off;            // next free byte
    int bits;               // 0: no open unit; else 1 + the bits used in the open unit
    bool overflow;          // the size passed the largest object size
};

static const int32_t largest_size = 2147483647;

static void close_unit(Layout *l) {
    if (!l->bits) return;
    int32_t bytes = (l->bits + 6) / 8;
    if (l->off > largest_size - bytes) l->overflow = true;
    else l->off += bytes;
}

// The alignment a member starts at; a struct bit field that fits the open unit stays there.
static int place_member(Type *ty, Field *m, Layout *l) {
    int a = m->type->align ? m->type->align : 1;
    bool bit_field = m->bit_end > 0;
    int width = m->bit_end - 1;
    if (ty->op == UNION) {
        if (bit_field) a = unsigned_type->align;
        l->bits = 0;
        return a;
    }
    if (l->bits && bit_field && width >= 1 && (l->bits - 1) + width <= unsigned_type->size * 8) return a;
    close_unit(l);
    if (bit_field) a = unsigned_type->align;
    if (l->off > int32_t(2147483648u - unsigned(a))) l->overflow = true;
    else l->off = int32_t((int64_t(l->off) + a - 1) / a * a);
    l->bits = 0;
    return a;
}

static void lay_out_member(Type *ty, Field *m, Layout *l) {
    int a = place_member(ty, m, l);
    if (a > ty->align) ty->align = int16_t(a);
    m->offset = l->off;
    if (m->bit_end > 0) {
        int width = m->bit_end - 1;
        if (l->bits == 0) l->bits = 1;
        m->lsb = int16_t(l->bits - 1);
        m->bit_end = int16_t(m->lsb + width);
        l->bits += width;
        if (ty->op == UNION && (l->bits + 6) / 8 > ty->size) ty->size = (l->bits + 6) / 8;
    } else if (ty->op == UNION) {
        if (m->type->size > ty->size) ty->size = m->type->size;
    } else if (l->off > largest_size - m->type->size) {
        l->overflow = true;
    } else {
        l->off += m->type->size;
    }
    Symbol *tag = ty->s.sym;
    if (m->type->op == CONST || m->type->op == CONST_VOLATILE) tag->u.tag.has_const = 1;
    if (m->type->op == VOLATILE || m->type->op == CONST_VOLATILE) tag->u.tag.has_volatile = 1;
}

// Offsets, bit-field units, size and alignment for the 16-bit target. Unnamed and
// zero-width bit fields take their place and then leave the member list.
static void lay_out(Type *ty) {
    Layout l = {0, 0, false};
    ty->align = 1;
    Field **link = &ty->s.sym->u.tag.fields;
    while (Field *m = *link) {
        lay_out_member(ty, m, &l);
        if (m->name && is_generated_name(m->name)) *link = m->link;
        else link = &m->link;
    }
    close_unit(&l);
    int32_t size = ty->op == UNION && ty->size > l.off ? ty->size : l.off;
    if (size > int32_t(2147483648u - unsigned(ty->align))) l.overflow = true;
    else size = int32_t((int64_t(size) + ty->align - 1) / ty->align * ty->align);
    // the size is set first so that the message shows the type complete
    ty->size = l.overflow ? largest_size / ty->align * ty->align : size;
    if (l.overflow) error("size of `%t' exceeds %d bytes\n", ty, largest_size);
}

static void parse_members(Type *ty) {
    parse_member_declarations(ty);
    lay_out(ty);
    complete_qualified(ty);
    check_unnamed_members(ty);
}

// A reference to a tag without a body; "struct s;" in an inner scope declares a new one.
static Type *struct_reference(int op, const char *tag, SourcePos *tag_pos) {
    if (!*tag) {
        error("missing %k tag\n", op);
        return tag_type(op, "");
    }
    Symbol *p = lookup(tag, tags);
    if (p && p->type && p->type->op == op) {
        if (t == ';' && p->scope < level) tag_type(op, tag);
        record_use(p, tag_pos);
        return p->type;
    }
    Type *ty = tag_type(op, tag);
    record_use(ty->s.sym, tag_pos);
    return ty;
}

// struct-or-union-specifier = ( "struct" | "union" ) [ identifier ] [ "{" members "}" ]
static Type *parse_struct_specifier(int op) {
    SourcePos tag_pos;
    const char *tag = read_tag(&tag_pos);
    if (t != '{') return struct_reference(op, tag, &tag_pos);
    Type *ty = tag_type(op, tag);
    if (*tag) ty->s.sym->decl_pos = tag_pos;
    t = next_token();
    if (token_kind(t) == CHAR || is_typedef_name()) parse_members(ty);
    else error("invalid %k field declarations\n", op);
    expect_or_skip('}', tag_body_stops);
    ty->s.sym->defined = 1;
    return ty;
}

// The smallest integer type that holds every value of the enumeration.
static Type *enum_representation(int smallest, int largest) {
    if (smallest >= 0 && largest <= 255) return unsigned_char_type;
    if (smallest >= -128 && largest <= 127) return signed_char_type;
    if (smallest >= 0 && largest <= 65535 && unsigned_short_type->size > 1) return unsigned_short_type;
    if (smallest >= -32768 && largest <= 32767 && short_type->size > 1) return short_type;
    return int_type;
}

// enumerator = identifier [ "=" constant-expression ]
static Symbol *parse_enumerator(Type *ty, int *value, const char *previous) {
    if (tsym && tsym->scope == level)
        error("redeclaration of `%s' previously declared at %w\n", token, &tsym->decl_pos);
    const char *name = token;
    SourcePos pos = current_pos;
    t = next_token();
    if (t == '=') {
        t = next_token();
        *value = parse_integer_constant(0, int(unsigned(*value) + 1));
    } else {
        if (*value == 2147483647) error("overflow in value for enumeration constant `%s'\n", previous);
        *value = int(unsigned(*value) + 1);
    }
    Symbol *p = install(name, &identifiers, level <= PARAM);
    p->decl_pos = pos;
    p->type = ty;
    p->sclass = ENUM;
    p->u.enum_value = *value;
    return p;
}

// The enumerators up to the closing brace; their list comes back in declaration order.
static List *parse_enumerators(Type *ty, int *smallest, int *largest) {
    List *list = nullptr;
    int value = -1, count = 0;
    const char *previous = nullptr;
    while (t == ID) {
        Symbol *p = parse_enumerator(ty, &value, previous);
        previous = p->name;
        if (count == 0 || value < *smallest) *smallest = value;
        if (count == 0 || value > *largest) *largest = value;
        list = list_append(p, list);
        if (++count == 128 && strict_level >= 2) warning("more than 127 enumeration constants in `%t'\n", ty);
        if (t != ',') break;
        t = next_token();
        if (strict_level >= 2 && t == '}') warning("non-ANSI trailing comma in enumerator list\n");
    }
    return list;
}

// enum-specifier = "enum" [ identifier ] [ "{" enumerator { "," enumerator } [ "," ] "}" ]
static Type *parse_enum_specifier() {
    SourcePos tag_pos;
    const char *tag = read_tag(&tag_pos);
    if (t != '{') {
        Symbol *p = lookup(tag, tags);
        if (p && p->type && p->type->op == ENUM) {
            if (*tag) record_use(p, &tag_pos);
            return p->type;
        }
        error("unknown enumeration `%s'\n", tag);
        Type *ty = tag_type(ENUM, tag);
        ty->operand = int_type;
        return ty;
    }
    Type *ty = tag_type(ENUM, tag);
    t = next_token();
    int smallest = 0, largest = 0;
    List *list = nullptr;
    if (t != ID) error("expecting an enumerator identifier\n");
    else list = parse_enumerators(ty, &smallest, &largest);
    expect_or_skip('}', enumerator_stops);
    // an empty list has no values to fit: it is represented as an int
    Type *representation = list ? enum_representation(smallest, largest) : int_type;
    ty->operand = representation;
    ty->size = representation->size;
    ty->align = representation->align;
    Symbol **enumerators = static_cast<Symbol **>(allocate(size_t(list_length(list) + 1) * sizeof(Symbol *), &permanent_arena));
    list_to_array(list, reinterpret_cast<void **>(enumerators));
    ty->s.sym->u.tag.enumerators = enumerators;
    ty->s.sym->defined = 1;
    return ty;
}

// ---------------------------------------------------------------------------------------
// Declarations

static void redeclaration(const char *name, Symbol *p) {
    error("redeclaration of `%s' previously declared at %w\n", name, &p->decl_pos);
}

// An "extern" in a block and a global of the same name must agree in class and type.
static void compare_with_extern(Symbol *p, Symbol *e) {
    bool classes_agree = p->sclass == AUTO ? e->sclass == EXTERN : p->sclass == e->sclass;
    if (!classes_agree || !types_equal(p->type, e->type, 1))
        warning("declaration of `%s' does not match previous declaration at %w\n", p->name, &e->decl_pos);
}

static void count_external() {
    external_count++;
    if (strict_level >= 2 && external_count == 512) warning("more than 511 external identifiers\n");
}

// An existing global takes the composite type; the diagnostics of a clash come first.
static Type *redeclare_global(Symbol *p, int sclass, const char *name, Type *ty) {
    if (p->sclass != TYPEDEF && types_equal(ty, p->type, 1)) {
        Type *composite = compose_types(ty, p->type);
        if (composite) ty = composite;
    } else {
        redeclaration(name, p);
    }
    if (!is_function(ty) && p->defined && t == '=')
        error("redefinition of `%s' previously defined at %w\n", name, &p->decl_pos);
    if ((p->sclass == STATIC && sclass == AUTO) || (p->sclass != STATIC && sclass == STATIC))
        warning("inconsistent linkage for `%s' previously declared at %w\n", name, &p->decl_pos);
    return ty;
}

static Symbol *declare_global(int sclass, const char *name, Type *ty, SourcePos pos) {
    if (sclass == 0 || sclass == REGISTER) sclass = AUTO;
    Symbol *p = lookup(name, globals);
    bool is_new = p == nullptr;
    if (p) {
        ty = redeclare_global(p, sclass, name, ty);
    } else {
        if (sclass == STATIC && !is_function(ty) && ty->size == 0 && t != '=')
            warning("undefined size for static `%t %s'\n", ty, name);
        p = install(name, &globals, 1);
    }
    p->type = ty;
    if (is_new || (sclass != EXTERN && p->sclass != STATIC)) p->sclass = uint8_t(sclass);
    if (p->sclass != STATIC) count_external();
    p->decl_pos = pos;
    if (!p->defined) define_symbol(p);
    if (Symbol *e = lookup(name, externals)) {
        compare_with_extern(p, e);
        p->ref += e->ref;
    }
    if (!is_function(ty)) {
        initialize_global(p, 0);
    } else if (t == '=') {
        error("illegal initialization for `%s'\n", name);
        t = next_token();
        parse_initializer(ty, 0);
    }
    return p;
}

// A function type in a block may only be "extern"; other objects default to "auto".
static int block_storage_class(int sclass, const char *name, Type *ty) {
    if (is_function(ty)) {
        if (sclass && sclass != EXTERN) error("invalid storage class `%k' for `%t %s'\n", sclass, ty, name);
        return EXTERN;
    }
    if (sclass == 0) return AUTO;
    if (sclass == REGISTER && (is_volatile(ty) || is_aggregate(ty))) {
        warning("register declaration ignored for `%t %s'\n", ty, name);
        return AUTO;
    }
    return sclass;
}

// The block "extern" gets its name, and one entry of the externals table per name.
static void declare_block_extern(Symbol *p, Symbol *old) {
    if (old && old->scope == GLOBAL && old->sclass == STATIC) {
        p->sclass = STATIC;
        p->scope = GLOBAL;
        define_symbol(p);
        p->scope = uint16_t(level);
    } else {
        define_symbol(p);
    }
    if (lookup(p->name, externals)) return;
    Symbol *e = install(p->name, &externals, 1);
    e->decl_pos = p->decl_pos;
    e->type = p->type;
    e->sclass = p->sclass;
    Symbol *g = lookup(p->name, globals);
    if (g && g->sclass != TYPEDEF && g->sclass != ENUM) compare_with_extern(g, e);
}

static void define_block_static(Symbol *p) {
    define_symbol(p);
    initialize_global(p, 0);
    if (!p->defined) {
        if (p->type->size > 0) {
            define_data_object(p, 2);
            emit_space(p->type->size);
        } else {
            error("undefined size for `%t %s'\n", p->type, p->name);
        }
    }
    p->defined = 1;
}

// An initialized local array (or a braced struct) copies a read-only static made here.
static Tree *local_aggregate_value(Symbol *p) {
    Type *ty = p->type;
    Type *element = unqualified(ty)->op == ARRAY ? unqualified(ty)->operand : ty;
    if (ty->op != CONST && ty->op != CONST_VOLATILE && element->op != CONST && element->op != CONST_VOLATILE)
        ty = qualify(CONST, ty);
    Symbol *q = new_generated_symbol(STATIC, ty, GLOBAL);
    initialize_global(q, 1);
    Type *qt = unqualified(q->type);
    if (unqualified(p->type)->op == ARRAY && p->type->size == 0 && qt->size > 0)
        p->type = array_of(unqualified(p->type)->operand, qt->size / qt->operand->size, 0);
    return identifier_tree(q);
}

static void initialize_local(Symbol *p) {
    if (p->sclass == EXTERN) error("illegal initialization of `extern %s'\n", p->name);
    t = next_token();
    mark_source_point(nullptr);
    Tree *value;
    if (unqualified(p->type)->op == ARRAY || (is_aggregate(p->type) && t == '{')) {
        value = local_aggregate_value(p);
    } else if (t == '{') {
        t = next_token();
        value = parse_expression(0);
        emit_constant_tree(value, 0);
        expect('}');
    } else {
        value = parse_assignment(0);
    }
    tree_to_code(assign_to_symbol(p, value), 0, 0);    // also fills const locals and arrays
    p->referenced = 1;
    p->ref = 0;
}

static Symbol *declare_in_block(int sclass, const char *name, Type *ty, SourcePos pos) {
    sclass = block_storage_class(sclass, name, ty);
    Symbol *old = lookup(name, identifiers);
    if (old && (old->scope >= level || (old->scope == PARAM && level == LOCAL))) {
        if (old->sclass == EXTERN && sclass == EXTERN && types_equal(old->type, ty, 1)) {
            Type *composite = compose_types(ty, old->type);
            if (composite) ty = composite;
        } else {
            redeclaration(name, old);
        }
    }
    ASSERT_AT(level > PARAM, decl_source, 401);
    Symbol *p = install(name, &identifiers, 0);
    p->type = ty;
    p->sclass = uint8_t(sclass);
    p->decl_pos = pos;
    switch (sclass) {
    case EXTERN: declare_block_extern(p, old); break;
    case STATIC: define_block_static(p); break;
    case REGISTER:
        block_registers = list_append(p, block_registers);
        register_decl_count++;
        p->defined = 1;
        break;
    case AUTO:
        block_autos = list_append(p, block_autos);
        p->defined = 1;
        break;
    default: ASSERT_AT(0, decl_source, 428);
    }
    if (t == '=') initialize_local(p);
    if (!is_function(p->type) && p->defined && p->type->size <= 0)
        error("undefined size for `%t %s'\n", p->type, p->name);
    return p;
}

// A global declarator with an open parameter list starts a function body when a brace or
// the declarations of old-style parameters follow.
static bool starts_function_body() {
    return t == '{' || token_kind(t) == CHAR || (token_kind(t) == STATIC && t != TYPEDEF) || is_typedef_name();
}

static void declare_one(Declarer declare, int sclass, const char *name, Type *ty, SourcePos pos) {
    warn_missing_prototype(ty);
    if (!name) error("missing identifier\n");
    else if (sclass == TYPEDEF) define_typedef(name, ty, pos);
    else declare(sclass, name, ty, pos);
    if (level == GLOBAL) release_trees();
}

// Reads the first global declarator; true when it turned out to be a function definition.
static bool global_declarator(Type *base, int sclass, SourcePos start, const char **name, Type **ty) {
    *ty = parse_declarator(base, name, 0);
    if (!params_open) return false;
    if (*name && is_function(*ty) && starts_function_body()) {
        if (sclass == TYPEDEF) {
            error("invalid use of `typedef'\n");
            sclass = EXTERN;
        }
        define_function(sclass, *name, *ty, start);
        return true;
    }
    close_parameters();
    return false;
}

// declaration = specifiers [ declarator { "," declarator } ] ";"
static void parse_declaration(Declarer declare, int empty_is_error) {
    SourcePos start = current_pos;
    int sclass;
    Type *base = parse_specifiers(level, &sclass);
    if (t == ID || t == '*' || t == '(' || t == '[') {
        SourcePos pos = current_pos;
        const char *name = nullptr;
        Type *ty;
        params_open = false;
        if (level == GLOBAL) {
            if (global_declarator(base, sclass, start, &name, &ty)) return;
        } else {
            ty = parse_declarator(base, &name, 1);
        }
        for (;;) {
            declare_one(declare, sclass, name, ty, pos);
            if (t != ',') break;
            t = next_token();
            pos = current_pos;
            name = nullptr;
            ty = parse_declarator(base, &name, 1);
        }
    } else if (empty_is_error) {
        error("empty declaration\n");
    } else {
        int op = unqualified(base)->op;
        if (sclass || (op != STRUCT && op != UNION && op != ENUM)) warning("empty declaration\n");
    }
    expect_or_skip(';', declaration_stops);
}

static bool starts_declaration(int token_code) {
    int kind = token_kind(token_code);
    return kind == CHAR || kind == STATIC || token_code == ID;
}

// program = { external-declaration }
void parse_program() {
    int handled = 0;
    level = GLOBAL;
    while (t != EOI) {
        if (starts_declaration(t)) {
            parse_declaration(declare_global, 0);
        } else {
            if (t == ';') warning("empty declaration\n");
            else error("unrecognized declaration\n");
            t = next_token();
        }
        handled++;
    }
    if (handled == 0) warning("empty input file\n");
}

// ---------------------------------------------------------------------------------------
// Parameters

static Type **list_to_prototype(List *list) {
    int n = list_length(list);
    Type **proto = static_cast<Type **>(allocate(size_t(n + 1) * sizeof(Type *), &permanent_arena));
    list_to_array(list, reinterpret_cast<void **>(proto));
    return proto;
}

// One prototype parameter; false when it was the ellipsis that ends the list.
static bool prototype_parameter(int number, int param_level, List **list, Type **previous) {
    if (number > 1 && t == ELLIPSIS) {
        if (*previous == void_type) error("illegal formal parameter types\n");
        *list = list_append(void_type, *list);
        t = next_token();
        return false;
    }
    if (!is_typedef_name() && t != REGISTER && token_kind(t) != CHAR) error("missing parameter type\n");
    SourcePos pos = current_pos;
    int sclass;
    const char *name = nullptr;
    Type *ty = parse_declarator(parse_specifiers(PARAM, &sclass), &name, param_level + 1);
    warn_missing_prototype(ty);
    if (ty == void_type && (number > 1 || name)) error("illegal formal parameter types\n");
    if (!name) name = intern_number(number);
    if (ty == void_type) {
        *list = list_append(void_type, *list);
    } else {
        *list = list_append(declare_parameter(sclass, name, ty, pos)->type, *list);
    }
    *previous = ty;
    return true;
}

static Type **prototype_list(int param_level) {
    List *list = nullptr;
    Type *previous = nullptr;
    for (int number = 1;; number++) {
        if (!prototype_parameter(number, param_level, &list, &previous)) break;
        if (t != ',') break;
        t = next_token();
    }
    return list_to_prototype(list);
}

static void identifier_list() {
    for (;;) {
        if (t != ID) {
            error("expecting an identifier\n");
            break;
        }
        declare_parameter(0, token, nullptr, current_pos);
        t = next_token();
        if (t != ',') break;
        t = next_token();
    }
}

// parameters = [ parameter-declaration { "," parameter-declaration } [ "," "..." ]
//              | identifier { "," identifier } ] ")"
// Opens the parameter scope, which the caller closes or keeps open for a body.
static Type **parse_parameters(int param_level) {
    open_scope();
    Type **proto = nullptr;
    if (token_kind(t) == CHAR || token_kind(t) == STATIC || is_typedef_name()) proto = prototype_list(param_level);
    else if (t == ID) identifier_list();
    if (t != ')') {
        expect(')');
        skip_until('{', parameter_stops);
        if (t == ')') t = next_token();
    } else {
        t = next_token();
    }
    return proto;
}

static Symbol *declare_parameter(int sclass, const char *name, Type *ty, SourcePos pos) {
    Symbol *p = lookup(name, identifiers);
    if (p && p->scope == level && (p->defined || (!p->type && !ty)))
        error("duplicate definition for `%s' previously declared at %w\n", name, &p->decl_pos);
    else if (!p || p->scope < level)
        p = install(name, &identifiers, 0);
    if (ty && is_function(ty)) ty = pointer_to(ty);
    else if (ty && unqualified(ty)->op == ARRAY) ty = array_to_pointer(ty);
    if (sclass == 0) sclass = AUTO;
    if (sclass == REGISTER && ty && (is_volatile(ty) || unqualified(ty)->op == STRUCT || unqualified(ty)->op == UNION)) {
        const char *what = is_generated_name(name) ? "' parameter" : format_string(" %s'", name);
        warning("register declaration ignored for `%t%s\n", ty, what);
        sclass = AUTO;
    }
    p->sclass = uint8_t(sclass);
    p->decl_pos = pos;
    p->type = ty;
    if (ty) p->defined = 1;
    if (t == '=') {
        error("illegal initialization for parameter `%s'\n", name);
        t = next_token();
        parse_assignment(0);
    }
    return p;
}

// ---------------------------------------------------------------------------------------
// Function definitions

struct SymbolVector {
    Symbol **items;
    int count;
};

static void collect_symbol(Symbol *p, void *closure) {
    SymbolVector *v = static_cast<SymbolVector *>(closure);
    if (v->items) v->items[v->count] = p;
    v->count++;
}

// The symbols of one scope level in declaration order, null-terminated, in the function arena.
static Symbol **symbols_of_level(int scope_level, int *count) {
    SymbolVector v = {nullptr, 0};
    visit_symbols(identifiers, scope_level, collect_symbol, &v);
    Symbol **items = static_cast<Symbol **>(allocate(size_t(v.count + 1) * sizeof(Symbol *), &function_arena));
    v.items = items;
    v.count = 0;
    visit_symbols(identifiers, scope_level, collect_symbol, &v);
    for (int i = 0, j = v.count - 1; i < j; i++, j--) {
        Symbol *s = items[i];
        items[i] = items[j];
        items[j] = s;
    }
    items[v.count] = nullptr;
    *count = v.count;
    return items;
}

// The caller's copy of a parameter: the type it is passed with, never a register.
static Symbol *caller_copy(Symbol *p, bool old_style) {
    Symbol *q = new_record<Symbol>(&function_arena);
    *q = *p;
    q->use_list = nullptr;
    q->link = nullptr;
    q->type = old_style && unqualified(p->type)->op == FLOAT ? double_type : promote(p->type);
    if (p->sclass == REGISTER) {
        q->sclass = AUTO;
        register_decl_count++;
    }
    return q;
}

static bool is_listed(Symbol *p, Symbol **params) {
    for (int i = 0; params[i]; i++)
        if (params[i] == p) return true;
    return false;
}

// Old-style definitions: the declarations between the declarator and the body.
static void old_style_declarations(const char *name, Symbol **params) {
    while (token_kind(t) == CHAR || token_kind(t) == STATIC || is_typedef_name())
        parse_declaration(declare_parameter, 1);
    int n;
    Symbol **declared = symbols_of_level(PARAM, &n);
    for (int i = 0; i < n; i++)
        if (!is_listed(declared[i], params)) error("declared parameter `%s' is missing\n", declared[i]->name);
    for (int i = 0; params[i]; i++) {
        if (!params[i]->type) {
            params[i]->type = int_type;
            params[i]->defined = 1;
        }
    }
    (void)name;
}

// An earlier prototype of an old-style function must match the promoted parameters.
static Type *match_earlier_prototype(const char *name, Type *ty, Symbol **caller) {
    Symbol *earlier = lookup(name, globals);
    if (!earlier || !is_function(earlier->type) || !unqualified(earlier->type)->s.proto) return ty;
    Type **proto = unqualified(earlier->type)->s.proto;
    int n = 0;
    if (proto[0] == void_type && !proto[1]) proto++;
    bool conflict = false;
    for (; proto[n] && caller[n]; n++)
        if (!types_equal(unqualified(proto[n]), unqualified(caller[n]->type), 1)) conflict = true;
    if (conflict || proto[n] || caller[n]) error("conflicting argument declarations for function `%s'\n", name);
    return function_returning(return_type(ty), unqualified(earlier->type)->s.proto);
}

static Symbol **build_caller_params(Symbol **callee, int n, bool old_style) {
    Symbol **caller = static_cast<Symbol **>(allocate(size_t(n + 1) * sizeof(Symbol *), &function_arena));
    for (int i = 0; i < n; i++) caller[i] = caller_copy(callee[i], old_style);
    caller[n] = nullptr;
    return caller;
}

static void check_parameter_sizes(Symbol **callee, Symbol **caller) {
    for (int i = 0; callee[i]; i++) {
        if (callee[i]->type->size == 0) {
            error("undefined size for parameter `%t %s'\n", callee[i]->type, callee[i]->name);
            callee[i]->type = caller[i]->type = int_type;
        }
    }
}

static void reset_function_state() {
    register_decl_count = 0;
    labels = new_table(nullptr, LABELS);
    statement_labels = new_table(nullptr, LABELS);
    reference_weight = 1000;
    block_number = -1;
    reset_code_list();
}

// The end of the body can be reached unless the code list ends in an unconditional jump.
static bool body_falls_through() {
    CodeEntry *e = code_tail;
    while (e->kind < LabelMark && e->prev) e = e->prev;
    return e->kind != Transfer;
}

static void finish_body(Type *ret) {
    int exit_label = current_function->u.f.exit_label;
    if (body_falls_through()) {
        if (!exit_label) mark_source_point(nullptr);
        if (ret != void_type && (ret != int_type || strict_level > 0)) warning("missing return value\n");
        emit_return(nullptr, exit_label);
    }
    if (exit_label) {
        place_label(exit_label);
        mark_source_point(nullptr);
        tree_to_code(nullptr, 0, 0);
    }
}

static void check_parameter_references(Symbol **callee) {
    for (int i = 0; callee[i]; i++) check_references(callee[i]);
}

static void report_undefined_label(Symbol *p, void *) {
    if (!p->defined) error("undefined label `%s'\n", p->name);
    p->defined = 1;
}

// Announces the function and parses its body into the code list; the parameter scope
// (level 4) stays open around the body.
static void compile_body(Symbol **caller, Symbol **callee) {
    Type *ret = return_type(current_function->type);
    reset_function_state();
    // profile counts of the function would be looked up here
    mark_source_point(nullptr);
    current_function->u.f.body_pos = current_pos;
    parse_compound(0, nullptr, 0);
    finish_body(ret);
    close_scope();
    check_parameter_references(callee);
    resolve_label_equates();
    switch_segment(1);
    if (current_function->sclass != STATIC) export_symbol(current_function);
    if (debug_level > 1)
        for (int i = 0; callee[i]; i++) callee[i]->sclass = AUTO;
    emit_function(current_function, caller, callee, current_function->u.f.calls);
    flush_output();
    expect('}');
    visit_symbols(statement_labels, LABELS, report_undefined_label, nullptr);
}

static void define_function(int sclass, const char *name, Type *ty, SourcePos pos) {
    Type *ret = return_type(ty);
    if ((unqualified(ret)->op == STRUCT || unqualified(ret)->op == UNION) && ret->size == 0)
        error("illegal use of incomplete type `%t'\n", ret);
    int n;
    Symbol **callee = symbols_of_level(PARAM, &n);
    if (strict_level >= 2 && n > 31) warning("more than 31 parameters in function `%s'\n", name);
    for (int i = 0; i < n; i++)
        if (is_generated_name(callee[i]->name)) error("missing parameter name to function `%s'\n", name);
    bool old_style = unqualified(ty)->s.proto == nullptr;
    if (old_style) old_style_declarations(name, callee);
    Symbol **caller = build_caller_params(callee, n, old_style);
    if (old_style) ty = match_earlier_prototype(name, ty, caller);
    warn_missing_prototype(ty);
    check_parameter_sizes(callee, caller);
    Symbol *old = lookup(name, globals);
    if (old && is_function(old->type)) {
        if (old->defined) error("redefinition of `%s' previously defined at %w\n", name, &old->decl_pos);
        if (cross_reference) record_use(old, &old->decl_pos);
    }
    current_function = declare_global(sclass, name, ty, pos);
    current_function->u.f.calls = 0;
    current_function->u.f.exit_label = debug_level > 1 ? next_label(1) : 0;
    current_function->u.f.callee_params = callee;
    current_function->defined = 1;
    if (print_declarations) print_prototype(current_function, callee);
    compile_body(caller, callee);
    // the function-exit hooks of the instrumentation would run here
    close_scope();
    return_value_symbol = nullptr;
    release_trees();
    current_function = nullptr;
}

// ---------------------------------------------------------------------------------------
// Blocks

static void make_return_value_symbol(Type *ret) {
    return_value_symbol = new_generated_symbol(AUTO, pointer_to(ret), level);
    return_value_symbol->defined = 1;
    return_value_symbol->referenced = 1;
    block_registers = list_append(return_value_symbol, block_registers);
}

static bool starts_block_declaration() {
    if (token_kind(t) == CHAR || token_kind(t) == STATIC) return true;
    return is_typedef_name() && peek_char() != ':';
}

// The block's locals: registers in declaration order, then the autos.
static Symbol **block_locals(int *register_count) {
    int nr = list_length(block_registers), na = list_length(block_autos);
    Symbol **locals = static_cast<Symbol **>(allocate(size_t(nr + na + 1) * sizeof(Symbol *), &function_arena));
    list_to_array(block_registers, reinterpret_cast<void **>(locals));
    list_to_array(block_autos, reinterpret_cast<void **>(locals + nr));
    block_registers = block_autos = nullptr;    // their nodes went back to the free list
    *register_count = nr;
    return locals;
}

// Stable insertion sort by decreasing weight: equal counts keep their declaration order.
static void sort_by_weight(Symbol **v) {
    if (!v[0]) return;
    for (int i = 1; v[i]; i++) {
        Symbol *p = v[i];
        int j = i;
        for (; j > 0 && v[j - 1]->ref < p->ref; j--) v[j] = v[j - 1];
        v[j] = p;
    }
}

static void check_reference_callback(Symbol *p, void *) { check_references(p); }

// compound-statement = "{" { declaration } { statement } "}"
void parse_compound(int loop, SwitchRecord *record, int depth) {
    tree_to_code(nullptr, 0, 0);
    CodeEntry *block = new_code_entry(BlockOpen);
    open_scope();
    block->u.block.number = int16_t(++block_number);
    block->u.block.level = int16_t(level);
    block_registers = block_autos = nullptr;
    if (level == LOCAL) {
        Type *ret = unqualified(return_type(current_function->type));
        if (ret->op == STRUCT || ret->op == UNION) make_return_value_symbol(ret);
        // the function-entry hooks of the instrumentation would run here
    }
    expect('{');
    while (starts_block_declaration()) parse_declaration(declare_in_block, 0);
    int register_count;
    Symbol **locals = block_locals(&register_count);
    block->u.block.locals = locals;
    while (token_kind(t) == IF || token_kind(t) == ID) parse_statement(loop, record, depth);
    tree_to_code(nullptr, 0, 0);
    visit_symbols(identifiers, level, check_reference_callback, nullptr);
    sort_by_weight(locals + register_count);
    block->u.block.identifiers = identifiers;
    block->u.block.tags = tags;
    new_code_entry(BlockClose);
    if (level > LOCAL) {
        close_scope();
        expect('}');
    }
}

// ---------------------------------------------------------------------------------------
// Scope-end checks and the end of input

static void warn_unreferenced(Symbol *p) {
    if (p->sclass == STATIC) warning("static `%t %s' is not referenced\n", p->type, p->name);
    else if (p->scope == PARAM) warning("parameter `%t %s' is not referenced\n", p->type, p->name);
    else if (p->scope > PARAM && p->sclass != EXTERN) warning("local `%t %s' is not referenced\n", p->type, p->name);
}

// Heavily used scalars become registers; explicit register declarations turn this off for
// the parameters, which the programmer has then placed himself.
static void promote_to_register(Symbol *p) {
    int lowest = register_decl_count > 0 ? LOCAL : PARAM;
    int op = unqualified(p->type)->op;
    if (p->scope >= lowest && p->sclass == AUTO && !p->addressed && ((op >= FLOAT && op <= POINTER) || op == ENUM) &&
        p->ref >= 3000)
        p->sclass = REGISTER;
}

static void check_references(Symbol *p) {
    if (p->scope > GLOBAL && p->type && is_volatile(p->type)) p->addressed = 1;
    if (strict_level >= 2 && p->defined && p->ref == 0) warn_unreferenced(p);
    else if (p->type) promote_to_register(p);
    if (p->scope > PARAM) {
        if (Symbol *e = lookup(p->name, externals)) {
            e->ref += p->ref;
            return;
        }
    }
    if (p->sclass == STATIC && !p->defined) {
        if (p->ref > 0) error("undefined static `%t %s'\n", p->type, p->name);
        else if (is_function(p->type)) warning("undefined static `%t %s'\n", p->type, p->name);
    }
}

static void print_global(Symbol *p) {
    if (print_declarations && !is_function(p->type) && !p->generated) print_declaration(p, p->type);
}

static void finish_global(Symbol *p, void *) {
    if (p->sclass == TYPEDEF || p->sclass == ENUM || p->defined) {
        print_global(p);
    } else if (p->sclass == EXTERN || is_function(p->type)) {
        import_symbol(p);
    } else {
        if (p->type->size > 0) {
            define_data_object(p, 2);
            emit_space(p->type->size);
        } else {
            error("undefined size for `%t %s'\n", p->type, p->name);
        }
        p->defined = 1;
        print_global(p);
    }
}

static void finish_external(Symbol *e, void *) {
    if (Symbol *p = lookup(e->name, globals)) {
        p->ref += e->ref;
    } else {
        define_symbol(e);
        import_symbol(e);
    }
}

void finish_program() {
    // with cross-reference on, the collected uses of globals and tags would become arrays here
    visit_symbols(identifiers, GLOBAL, finish_global, nullptr);
    visit_symbols(externals, GLOBAL, finish_external, nullptr);
    visit_symbols(identifiers, GLOBAL, check_reference_callback, nullptr);
    define_memory_constants();
}
