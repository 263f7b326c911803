"""The table of operations (operations.tsv) as the generators read it: the types of arguments and
results, and one Operation per row with its checks."""

import re

ARG_TYPES = {
    # word: (native C type, UI parameter type, UI encoder, allocators, core type, core reader)
    "string": ("wire_uint_8_list*", "const QString&", "api2wire_String", ("u8",), "std::string", "text"),
    "string?": ("wire_uint_8_list*", "const std::optional<QString>&", "api2wire_opt_String", ("u8",),
                "std::optional<std::string>", "optText"),
    "strings": ("wire_StringList*", "const QStringList&", "api2wire_StringList", ("u8", "strings"),
                "std::vector<std::string>", "texts"),
    "bytes": ("wire_uint_8_list*", "const QByteArray&", "api2wire_uint_8_list", ("u8",), "std::vector<uint8_t>",
              "bytes"),
    "session id": ("wire_uint_8_list*", "const QUuid&", "api2wire_Uuid", ("u8",), "SessionId", "sessionId"),
    "int32 list": ("wire_int_32_list*", "const QList<qint32>&", "api2wire_int_32_list", ("i32",),
                   "std::vector<int32_t>", "int32s"),
    "bool": ("bool", "bool", None, (), "bool", None),
    "i32": ("int32_t", "int32_t", None, (), "int32_t", None),
    "i64": ("int64_t", "int64_t", None, (), "int64_t", None),
    "u64": ("uint64_t", "uint64_t", None, (), "uint64_t", None),
    "usize": ("uintptr_t", "uint64_t", None, (), "uint64_t", None),
}

RESULT_TYPES = {
    # word: (UI type, decoder, core type)
    "void": ("void", "_wire2api_unit", "void"),
    "string": ("QString", "_wire2api_String", "std::string"),
    "string?": ("std::optional<QString>", "_wire2api_opt_String", "std::optional<std::string>"),
    "strings": ("QStringList", "_wire2api_StringList", "std::vector<std::string>"),
    "bool": ("bool", "_wire2api_bool", "bool"),
    "bool?": ("std::optional<bool>", "_wire2api_opt_box_autoadd_bool", "std::optional<bool>"),
    "i32": ("int32_t", "_wire2api_i32", "int32_t"),
    "i32?": ("std::optional<int32_t>", "_wire2api_opt_box_autoadd_i32", "std::optional<int32_t>"),
    "i64": ("int64_t", "_wire2api_i64", "int64_t"),
    "usize": ("uint64_t", "_wire2api_usize", "uint64_t"),
    "f64": ("double", "_wire2api_f64", "double"),
    "int32 list?": ("std::optional<QList<qint32>>", "_wire2api_opt_int_32_list", "std::optional<std::vector<int32_t>>"),
    "event stream": ("EventToUI", "_wire2api_event_to_ui", "SessionStreamItem"),
    "string stream": ("QString", "_wire2api_String", "std::string"),
}

GROUPS = ("main", "session", "cm", "plugin", "profile", "general")

# The logs of the shell's test fake that a call can be recorded in (the "fake" column).
FAKE_LOGS = ("calls", "translated")


class ShellRule:
    """How ShellCore offers an operation (the "shell" column).

    kind "call": a failure reaches the caller; kind "read": a synchronous read whose failure is
    logged and reads as `fallback` (None: the result type's default, else the argument of that
    name); `kept` is None, "once" (the first answer is kept) or "nonempty" (the first non-empty
    answer is kept)."""

    def __init__(self, kind, fallback=None, kept=None):
        self.kind = kind
        self.fallback = fallback
        self.kept = kept


class Operation:
    def __init__(self, name, group, mode, args, result, fixed, shell=None, fake=None):
        self.name = name
        self.group = group
        self.mode = mode
        self.args = args  # list of (name, type word)
        self.result = result
        self.fixed = fixed  # dict name -> C++ literal for the UI side
        self.shell = shell  # ShellRule, or None when the shell does not call it
        self.fake = fake  # the fake's log that records the call, or None

    @property
    def method(self):
        return camel(self.name)

    @property
    def symbol(self):
        return "wire_" + self.name

    def allocators(self):
        needed = []
        for _, word in self.args:
            for a in ARG_TYPES[word][3]:
                if a not in needed:
                    needed.append(a)
        return needed


def camel(name):
    words = name.split("_")
    out = words[0] + "".join(w[:1].upper() + w[1:] for w in words[1:])
    # A letter that follows a digit is upper-cased as well: main_verify2fa -> mainVerify2Fa.
    return re.sub(r"(?<=[0-9])([a-z])", lambda m: m.group(1).upper(), out)


def parse_fixed(text, name):
    fixed = {}
    if text == "-":
        return fixed
    for part in text.split(", "):
        arg, _, value = part.partition(" = ")
        if not value:
            raise SystemExit(f"{name}: malformed fixed argument {part!r}")
        fixed[arg] = value
    return fixed


def parse_shell(text, mode, args, result, where):
    """The shell column: "-", "call", "read", "read or ARG", "read once", "read once nonempty"."""
    if text == "-":
        return None
    if mode == "stream":
        raise SystemExit(f"{where}: the shell calls no stream operation")
    if text == "call":
        return ShellRule("call")
    if mode != "sync" or result == "void":
        raise SystemExit(f"{where}: only synchronous operations with a result are reads")
    words = text.split(" ")
    if words == ["read"]:
        return ShellRule("read")
    if len(words) == 3 and words[:2] == ["read", "or"]:
        fallback = dict(args).get(words[2])
        if fallback is None or fallback != result:
            raise SystemExit(f"{where}: {words[2]!r} is not an argument of the result's type")
        return ShellRule("read", fallback=words[2])
    if words[:2] == ["read", "once"] and len(words) <= 3:
        if args:
            raise SystemExit(f"{where}: only a read without arguments is kept")
        if words[2:] == ["nonempty"]:
            if result != "string":
                raise SystemExit(f"{where}: only a text is kept once non-empty")
            return ShellRule("read", kept="nonempty")
        if not words[2:]:
            return ShellRule("read", kept="once")
    raise SystemExit(f"{where}: unknown shell rule {text!r}")


def read_table(path):
    ops = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cols = line.split("\t")
            if len(cols) != 8:
                raise SystemExit(f"{path}:{number}: expected 8 columns, got {len(cols)}")
            name, group, mode, args_text, result, fixed_text, shell_text, fake_text = cols
            if group not in GROUPS:
                raise SystemExit(f"{path}:{number}: unknown group {group!r}")
            if mode not in ("sync", "async", "stream"):
                raise SystemExit(f"{path}:{number}: unknown mode {mode!r}")
            if result not in RESULT_TYPES:
                raise SystemExit(f"{path}:{number}: unknown result type {result!r}")
            if (mode == "stream") != result.endswith("stream"):
                raise SystemExit(f"{path}:{number}: stream results belong to stream operations")
            args = []
            if args_text != "none":
                for part in args_text.split(", "):
                    arg, _, word = part.partition(": ")
                    if word not in ARG_TYPES:
                        raise SystemExit(f"{path}:{number}: unknown argument type {word!r}")
                    args.append((arg, word))
            fixed = parse_fixed(fixed_text, name)
            for arg in fixed:
                if arg not in [a for a, _ in args]:
                    raise SystemExit(f"{path}:{number}: fixed argument {arg!r} is not an argument")
            shell = parse_shell(shell_text, mode, args, result, f"{path}:{number}")
            fake = None if fake_text == "-" else fake_text
            if fake is not None and fake not in FAKE_LOGS:
                raise SystemExit(f"{path}:{number}: unknown log of the fake {fake_text!r}")
            if fake is not None and shell is None:
                raise SystemExit(f"{path}:{number}: the fake records only operations the shell calls")
            ops.append(Operation(name, group, mode, args, result, fixed, shell, fake))
    names = [op.name for op in ops]
    if len(set(names)) != len(names):
        raise SystemExit(f"{path}: operation names are not unique")
    methods = [op.method for op in ops]
    if len(set(methods)) != len(methods):
        raise SystemExit(f"{path}: method names are not unique")
    return ops
