#!/usr/bin/env python3
"""Writes the command table of both sides from src/commands/commands.json, the one list of commands.

    python3 tools/gen_command_table.py --cpp-dir DIR      # DIR/commands/: command_table.h, argument_table.h,
                                                          #   argument_table.cpp, app_version.h,
                                                          #   command_body_declarations.h, command_body_registry.h
    python3 tools/gen_command_table.py --ts FILE          # the page's table, ui/src/api/commandTable.ts
    python3 tools/gen_command_table.py --check-ts FILE    # fails when FILE is not what --ts would write

The build runs --cpp-dir into its own tree. The page's table is committed, so that the page builds and
its tests run without this script; a test runs --check-ts, so a change to the list that was not
carried over to the page fails.

Every command has a body, named after the command: <name>_command, defined in its family's file
(project_commands.cpp, workbook_commands.cpp, ...). The script declares them all
(command_body_declarations.h) and lists them under their names (command_body_registry.h), so a new
command is added here and in its family's file only.

The program's version has one home, the "version" of ui/package.json, which npm needs; the C++
side takes it from there (app_version.h).

Each command of the list has:
  name       the command's name, snake_case, as the page calls it
  mode       sync (runs in arrival order on the runtime's one command thread), async (a task that
             does its own file work) or blocking (a task that hands its long work to a blocking worker)
  page       {operation, position}: the DesktopApi operation that calls it, and that operation's
             place in the page's record (the list itself is in the order the names are stored)
  arguments  in reading order, each {key, kind, type?, optional?, page_default?, skipped?}:
             key           camelCase, as sent
             kind          text, decimal_text, bytes, enum, record, record_list, text_list or text_map
             type          the record or enumeration type, for enum, record and record_list
             optional      true when a missing key or a null value counts as absent
             page_default  present (as null) when the page sends null for an argument the caller
                           leaves out; any other argument left out is not sent at all
             skipped       for a record: members the command never reads, as paths from the record
                           ("accounts[].project": the project of each element of accounts); the
                           payload's reader checks them as JSON and reads them as null, so a large
                           part the command has no use for costs no tree. Only for a command whose
                           answer does not depend on them, and never one that changes or saves the
                           record, which would lose them
  reply      {kind, type?, or_null?}: text, record or record_list; or_null when a cancelled dialog
             (or nothing to open) answers null
  stores     for a command that may write a file (the engagement, its ledger, an export or a
             packet) while it runs: what the user knows it as ("the engagement's save"). The window
             loads a stopped page again only once these have finished, and names them before it
             closes over a page that cannot answer
  leaves     for a command whose answer leaves something that only the page's storing of the
             engagement records: what ending the page before that loses, a sentence

Beside the commands, "types" names every type the commands use, each {cpp?, header?}: the C++ type
(qualified below quarrow::, e.g. records::AuditProject) and the header that declares it. Every
argument type has one; a reply type has none until a built command answers with it. The C++ side
reads each command's arguments into a struct of those types (argument_table.h), and checks that each
record's json_name is the name it has here, so the list and the program cannot drift apart.
"""

import argparse
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REGISTRY = os.path.join(ROOT, "src", "commands", "commands.json")
PACKAGE = os.path.join(ROOT, "ui", "package.json")

MODES = ("sync", "async", "blocking")
TYPED_KINDS = ("enum", "record", "record_list")
ARGUMENT_KINDS = ("text", "decimal_text", "bytes", "text_list", "text_map") + TYPED_KINDS
REPLY_KINDS = ("text", "record", "record_list")
SNAKE = re.compile(r"^[a-z][a-z0-9]*(_[a-z0-9]+)*$")
CAMEL = re.compile(r"^[a-z][a-zA-Z0-9]*$")
TYPE_NAME = re.compile(r"^[A-Z][A-Za-z0-9]*$")
CPP_TYPE = re.compile(r"^[a-z][a-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)+$")
HEADER = re.compile(r"^[a-z][a-z0-9_]*(/[a-z0-9_]+)+\.h$")
MEMBER_PATH = re.compile(r"^[a-z][a-zA-Z0-9]*(\[\])?(\.[a-z][a-zA-Z0-9]*(\[\])?)*$")
SEMVER = re.compile(r"^\d+\.\d+\.\d+(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$")


class RegistryError(Exception):
    pass


def check_keys(where, entry, required, allowed):
    if not isinstance(entry, dict):
        raise RegistryError("%s is not an object" % where)
    for key in required:
        if key not in entry:
            raise RegistryError("%s has no %s" % (where, key))
    for key in entry:
        if key not in required + allowed:
            raise RegistryError("%s has an unknown member %s" % (where, key))


def check_argument(where, argument):
    check_keys(where, argument, ("key", "kind"), ("type", "optional", "page_default", "skipped"))
    if not CAMEL.match(argument["key"]):
        raise RegistryError("%s: the key %r is not camelCase" % (where, argument["key"]))
    if argument["kind"] not in ARGUMENT_KINDS:
        raise RegistryError("%s: unknown kind %r" % (where, argument["kind"]))
    if (argument["kind"] in TYPED_KINDS) != ("type" in argument):
        raise RegistryError("%s: a type goes with the kinds %s and only with them" % (where, ", ".join(TYPED_KINDS)))
    if "type" in argument and not TYPE_NAME.match(argument["type"]):
        raise RegistryError("%s: %r is not a type name" % (where, argument["type"]))
    if argument.get("optional", True) is not True:
        raise RegistryError("%s: optional is true or left out" % where)
    if "page_default" in argument and (argument["page_default"] is not None or not argument.get("optional")):
        raise RegistryError("%s: page_default is null, on an optional argument" % where)
    if "skipped" in argument:
        skipped = argument["skipped"]
        if argument["kind"] != "record":
            raise RegistryError("%s: only a record skips members" % where)
        if not isinstance(skipped, list) or not skipped:
            raise RegistryError("%s: skipped is a list of member paths" % where)
        for path in skipped:
            if not isinstance(path, str) or not MEMBER_PATH.match(path):
                raise RegistryError("%s: %r is not a member path such as accounts[].project" % (where, path))
        if len(set(skipped)) != len(skipped):
            raise RegistryError("%s: a member path is listed twice" % where)


def check_reply(where, reply):
    check_keys(where, reply, ("kind",), ("type", "or_null"))
    if reply["kind"] not in REPLY_KINDS:
        raise RegistryError("%s: unknown kind %r" % (where, reply["kind"]))
    if (reply["kind"] != "text") != ("type" in reply):
        raise RegistryError("%s: a record reply names its type, a text reply none" % where)
    if reply.get("or_null", True) is not True:
        raise RegistryError("%s: or_null is true or left out" % where)


def check_types(types, commands):
    """Every type a command names is listed once, and only those; every argument type has its C++ type."""
    if not isinstance(types, dict):
        raise RegistryError("the registry's types is not an object")
    argument_types, reply_types = set(), set()
    for command in commands:
        argument_types.update(argument["type"] for argument in command["arguments"] if "type" in argument)
        if "type" in command["reply"]:
            reply_types.add(command["reply"]["type"])
    for name, entry in types.items():
        where = "type %s" % name
        check_keys(where, entry, (), ("cpp", "header"))
        if ("cpp" in entry) != ("header" in entry):
            raise RegistryError("%s: cpp and header go together" % where)
        if "cpp" in entry and not (isinstance(entry["cpp"], str) and CPP_TYPE.match(entry["cpp"])):
            raise RegistryError("%s: %r is not a qualified C++ type" % (where, entry["cpp"]))
        if "header" in entry and not (isinstance(entry["header"], str) and HEADER.match(entry["header"])):
            raise RegistryError("%s: %r is not a header below src" % (where, entry["header"]))
        if name not in argument_types | reply_types:
            raise RegistryError("%s is listed but no command uses it" % where)
    for name in sorted(argument_types | reply_types):
        if name not in types:
            raise RegistryError("the type %s is not listed in types" % name)
    for name in sorted(argument_types):
        if "cpp" not in types[name]:
            raise RegistryError("the argument type %s has no C++ type" % name)


def read_registry(path):
    """The commands and the types of the registry, both checked."""
    with open(path, encoding="utf-8") as f:
        registry = json.load(f)
    check_keys("the registry", registry, ("commands", "types"), ())
    commands = registry["commands"]
    names, operations, positions = set(), set(), set()
    for command in commands:
        where = "command %s" % command.get("name", "?") if isinstance(command, dict) else "a command"
        check_keys(where, command, ("name", "mode", "page", "arguments", "reply"), ("stores", "leaves"))
        if not SNAKE.match(command["name"]):
            raise RegistryError("%s: the name is not snake_case" % where)
        if command["name"] in names:
            raise RegistryError("%s is listed twice" % where)
        names.add(command["name"])
        if command["mode"] not in MODES:
            raise RegistryError("%s: unknown mode %r" % (where, command["mode"]))
        page = command["page"]
        check_keys(where + " page", page, ("operation", "position"), ())
        if not CAMEL.match(page["operation"]) or page["operation"] in operations:
            raise RegistryError("%s: the operation %r is not camelCase or not unique" % (where, page["operation"]))
        operations.add(page["operation"])
        positions.add(page["position"])
        keys = set()
        for argument in command["arguments"]:
            check_argument("%s argument %s" % (where, argument.get("key", "?")), argument)
            if argument["key"] in keys:
                raise RegistryError("%s reads %s twice" % (where, argument["key"]))
            keys.add(argument["key"])
        check_reply(where + " reply", command["reply"])
        for member in ("stores", "leaves"):
            if member in command and not (isinstance(command[member], str) and command[member].strip()):
                raise RegistryError("%s: %s is a text" % (where, member))
    if positions != set(range(1, len(commands) + 1)):
        raise RegistryError("the page positions are not 1 to %d, each once" % len(commands))
    check_types(registry["types"], commands)
    return commands, registry["types"]


def load_registry(path):
    return read_registry(path)[0]


def load_version(path):
    with open(path, encoding="utf-8") as f:
        version = json.load(f).get("version")
    if not isinstance(version, str) or not SEMVER.match(version):
        raise RegistryError("%s has no MAJOR.MINOR.PATCH version" % path)
    return version


def snake_case(camel):
    return re.sub(r"([A-Z])", lambda m: "_" + m.group(1).lower(), camel)


def argument_note(argument):
    note = argument.get("type", argument["kind"])
    if argument["kind"] == "record_list":
        note = "list of " + note
    if argument.get("optional"):
        note += ", optional"
    return note


GENERATED = "Generated by tools/gen_command_table.py from src/commands/commands.json: edit that file, not this one."


def skipped_paths(command):
    """The payload members the command skips, as paths from the payload: the argument's key first."""
    return [
        "%s.%s" % (argument["key"], path) for argument in command["arguments"] for path in argument.get("skipped", [])
    ]


def cpp_string(text):
    """A C++ string literal of the text: JSON's escapes are C++'s, beyond ASCII as \\u."""
    return json.dumps(text)


def cpp_command_table(commands):
    out = [
        "// " + GENERATED,
        "#pragma once",
        "#include <array>",
        "#include <cstdint>",
        "#include <span>",
        "#include <string_view>",
        "",
        "namespace quarrow::commands {",
        "",
        "// How the dispatcher runs a command: sync in arrival order on the runtime's one command thread;",
        "// async as a task on the task runtime, which does its own file work; blocking as a task too,",
        "// which hands its long work to the runtime's blocking pool and waits for it there.",
        "enum class CommandMode : std::uint8_t { sync, async, blocking };",
        "",
        "struct CommandInfo {",
        "    std::string_view name;",
        "    CommandMode mode;",
        "    // The argument keys as sent, each with its kind or type, for a usage text.",
        "    std::string_view arguments;",
        "    // Payload members the command never reads, left unbuilt when its payload is read",
        "    // (paths as platform::parse_json_skipping takes them).",
        "    std::span<const std::string_view> skipped = {};",
        "    // What the user knows the command as when it may write a file while it runs; empty otherwise.",
        "    std::string_view stores = {};",
        "    // What its answer leaves that only the page's storing of the engagement records; empty when",
        "    // nothing.",
        "    std::string_view leaves = {};",
        "};",
        "",
        "namespace skipped_members {",
    ]
    for command in commands:
        paths = skipped_paths(command)
        if paths:
            out.append(
                "inline constexpr std::string_view %s[] = {%s};"
                % (command["name"], ", ".join('"%s"' % path for path in paths))
            )
    out += [
        "}  // namespace skipped_members",
        "",
        "// The whole command surface the page may call, in the order in which the names are stored.",
        "// Every name here gets a permission; the dispatcher knows only the names whose body is built.",
        "inline constexpr std::array<CommandInfo, %d> COMMAND_TABLE{{" % len(commands),
    ]
    for command in commands:
        keys = ", ".join("%s (%s)" % (a["key"], argument_note(a)) for a in command["arguments"])
        fields = ['.name = "%s"' % command["name"], ".mode = CommandMode::%s" % command["mode"], '.arguments = "%s"' % keys]
        if skipped_paths(command):
            fields.append(".skipped = skipped_members::%s" % command["name"])
        for member in ("stores", "leaves"):
            if member in command:
                fields.append(".%s = %s" % (member, cpp_string(command[member])))
        out.append("    {%s}," % ", ".join(fields))
    out += [
        "}};",
        "",
        "// The row of a name (matched whole, byte for byte), or nullptr.",
        "constexpr const CommandInfo* find_command(std::string_view name) {",
        "    for (const CommandInfo& command : COMMAND_TABLE) {",
        "        if (command.name == name) return &command;",
        "    }",
        "    return nullptr;",
        "}",
        "",
        "}  // namespace quarrow::commands",
        "",
    ]
    return "\n".join(out)


# The C++ type of each argument kind that names no type of its own.
CPP_KIND_TYPES = {
    "text": "std::string",
    "decimal_text": "std::string",  # the text as sent; the body reads the decimal and answers for it
    "text_list": "std::vector<std::string>",
    "text_map": "std::map<std::string, std::string>",
    "bytes": "std::vector<std::uint8_t>",
}
# Names the generated reader keeps for itself, so no argument may take them.
CPP_RESERVED = ("call", "out", "read_arguments", "arguments")


def cpp_value_type(argument, types):
    """The C++ type of the argument's value when present."""
    if argument["kind"] in CPP_KIND_TYPES:
        return CPP_KIND_TYPES[argument["kind"]]
    cpp = types[argument["type"]]["cpp"]
    return "std::vector<%s>" % cpp if argument["kind"] == "record_list" else cpp


def cpp_descriptor(argument, types):
    optional = bool(argument.get("optional"))
    if argument["kind"] == "bytes":
        return "OptionalBytesArg" if optional else "BytesArg"
    return "%s<%s>" % ("OptionalArg" if optional else "Arg", cpp_value_type(argument, types))


def cpp_member_type(argument, types):
    value = cpp_value_type(argument, types)
    return "std::optional<%s>" % value if argument.get("optional") else value


def cpp_argument_name(where, argument):
    name = snake_case(argument["key"])
    if name in CPP_RESERVED:
        raise RegistryError("%s: the key %r is kept by the generated reader" % (where, argument["key"]))
    return name


def cpp_argument_table_header(commands, types):
    used = set()
    for command in commands:
        used.update(argument["type"] for argument in command["arguments"] if "type" in argument)
    headers = sorted({types[name]["header"] for name in used})
    out = [
        "// " + GENERATED,
        "#pragma once",
        "#include <cstdint>",
        "#include <expected>",
        "#include <map>",
        "#include <optional>",
        "#include <string>",
        "#include <vector>",
        "",
        '#include "commands/command_arguments.h"',
        '#include "commands/invoke_request.h"',
    ]
    out += ['#include "%s"' % header for header in headers]
    out += [
        "",
        "namespace quarrow::commands::args {",
        "",
        "// Per command: each argument's descriptor (its key and C++ type), the struct of the values read,",
        "// and read_arguments, which reads them all straight from a payload still as text where it can,",
        "// and otherwise in the listed order; the first argument that is missing or",
        "// does not read is the error, and the later ones are not looked at. Either way the call's parsed",
        "// payload is let go before it returns.",
    ]
    for command in commands:
        name = command["name"]
        out.append("")
        if not command["arguments"]:
            out.append("namespace %s {}  // no arguments" % name)
            continue
        out.append("namespace %s {" % name)
        members = []
        for argument in command["arguments"]:
            member = cpp_argument_name("command %s" % name, argument)
            out.append(
                'inline constexpr %s %s{"%s"};  // %s'
                % (cpp_descriptor(argument, types), member, argument["key"], argument_note(argument))
            )
            members.append("    %s %s{};" % (cpp_member_type(argument, types), member))
        out += ["struct Arguments {"] + members + ["};"]
        out.append("std::expected<Arguments, ArgumentError> read_arguments(InvokeRequest& call);")
        out.append("}  // namespace %s" % name)
    out += ["", "}  // namespace quarrow::commands::args", ""]
    return "\n".join(out)


def cpp_argument_table_source(commands, types):
    kinds = {}
    for command in commands:
        for argument in command["arguments"]:
            if "type" in argument:
                kinds.setdefault(argument["type"], set()).add(argument["kind"])
        if "type" in command["reply"]:
            kinds.setdefault(command["reply"]["type"], set()).add(command["reply"]["kind"])
    # Enumerations carry no json_name; every record does, and it must be the name the list gives.
    records = sorted(name for name in kinds if "cpp" in types[name] and "enum" not in kinds[name])
    headers = sorted({types[name]["header"] for name in records})
    out = ["// " + GENERATED, '#include "commands/argument_table.h"', ""]
    out += ['#include "%s"' % header for header in headers]
    out += [
        "",
        "namespace quarrow::commands {",
        "",
        "// Each record the list names is the program's record of that name.",
    ]
    for name in records:
        out.append('static_assert(%s::json_name == "%s");' % (types[name]["cpp"], name))
    out += ["", "namespace args {"]
    for command in commands:
        if not command["arguments"]:
            continue
        out += [
            "",
            "std::expected<%s::Arguments, ArgumentError> %s::read_arguments(InvokeRequest& call) {"
            % (command["name"], command["name"]),
            "    const PayloadRelease release(call);",
            "    Arguments out;",
            "    if (read_arguments_fast(call, std::tie(%s), std::tie(%s))) return out;"
            % (
                ", ".join(snake_case(a["key"]) for a in command["arguments"]),
                ", ".join("out." + snake_case(a["key"]) for a in command["arguments"]),
            ),
            "    out = Arguments{};",
            "    if (auto error = parse_payload_text(call)) return std::unexpected(std::move(*error));",
        ]
        for argument in command["arguments"]:
            member = snake_case(argument["key"])
            out.append(
                "    if (auto error = read_into(call, %s, out.%s)) return std::unexpected(std::move(*error));"
                % (member, member)
            )
        out += ["    return out;", "}"]
    out += ["", "}  // namespace args", "}  // namespace quarrow::commands", ""]
    return "\n".join(out)


def cpp_app_version(version):
    return "\n".join(
        [
            "// Generated by tools/gen_command_table.py from the version of ui/package.json: edit that file,",
            "// not this one.",
            "#pragma once",
            "#include <string_view>",
            "",
            "namespace quarrow::commands {",
            "",
            "// The program's version, MAJOR.MINOR.PATCH[-PRE][+BUILD]; the page's package carries the same.",
            'inline constexpr std::string_view APP_VERSION_TEXT = "%s";' % version,
            "",
            "}  // namespace quarrow::commands",
            "",
        ]
    )


def body_name(command):
    return command["name"] + "_command"


def cpp_body_declarations(commands):
    out = [
        "// " + GENERATED,
        "#pragma once",
        "",
        "namespace quarrow::commands {",
        "",
        "struct CommandServices;",
        "struct InvokeRequest;",
        "",
        "// The body of each command, in the order of the list; each is defined in its family's file.",
    ]
    out += ["void %s(InvokeRequest request, CommandServices& services);" % body_name(c) for c in commands]
    out += ["", "}  // namespace quarrow::commands", ""]
    return "\n".join(out)


def cpp_body_registry(commands):
    out = [
        "// " + GENERATED,
        "#pragma once",
        '#include "commands/command_bodies.h"',
        '#include "commands/command_body_declarations.h"',
        "",
        "namespace quarrow::commands {",
        "",
        "// Every command's body under its name, in the order of the list.",
        "inline constexpr CommandBodyEntry COMMAND_BODIES[] = {",
    ]
    out += ['    {"%s", &%s},' % (c["name"], body_name(c)) for c in commands]
    out += ["};", "", "}  // namespace quarrow::commands", ""]
    return "\n".join(out)


# The page's type of each argument kind; enum, record and record_list take the registry's type
# name, which api/records.ts exports under the same name.
TS_TYPES = {
    "text": "string",
    "decimal_text": "Decimal",
    "bytes": "Bytes",
    "text_list": "string[]",
    "text_map": "Record<string, string>",
}
TS_WIDTH = 110


def ts_type(argument):
    if argument["kind"] in ("enum", "record"):
        return argument["type"]
    if argument["kind"] == "record_list":
        return argument["type"] + "[]"
    return TS_TYPES[argument["kind"]]


def ts_reply(reply):
    """The type the operation's promise resolves to."""
    ts = "string" if reply["kind"] == "text" else reply["type"]
    if reply["kind"] == "record_list":
        ts += "[]"
    if reply.get("or_null"):
        ts += " | null"
    return ts


def ts_record_names(commands):
    """The names the table takes from api/records.ts, sorted."""
    names = set()
    for command in commands:
        for argument in command["arguments"]:
            if "type" in argument:
                names.add(argument["type"])
            elif argument["kind"] == "decimal_text":
                names.add("Decimal")
        if "type" in command["reply"]:
            names.add(command["reply"]["type"])
    return sorted(names)


def ts_parameters(arguments):
    """The operation's positional parameters: an optional one takes null too, and may be left out
    where no required one follows it."""
    parameters = []
    for index, argument in enumerate(arguments):
        ts = ts_type(argument)
        if not argument.get("optional"):
            parameters.append("%s: %s" % (argument["key"], ts))
            continue
        trailing = all(later.get("optional") for later in arguments[index + 1 :])
        if trailing:
            parameters.append("%s?: %s | null" % (argument["key"], ts))
        else:
            parameters.append("%s: %s | null | undefined" % (argument["key"], ts))
    return parameters


def ts_transport(argument):
    if argument["kind"] == "bytes":
        return "bytes"
    return "nullable" if "page_default" in argument else "value"


def ts_quote(text):
    return "'%s'" % text


def ts_command_table(commands):
    by_page = sorted(commands, key=lambda command: command["page"]["position"])
    names = ts_record_names(commands)
    imports = "import type { %s } from './records';" % ", ".join(names)
    if len(imports) > TS_WIDTH:
        imports = "\n".join(["import type {"] + ["  %s," % name for name in names] + ["} from './records';"])
    out = [
        "// " + GENERATED,
        "// Write it again with `python3 tools/gen_command_table.py --ts ui/src/api/commandTable.ts`.",
        "",
        imports,
        "",
        "/** Bytes held by the page; they travel as bytes, apart from the argument record's text. */",
        "export type Bytes = Uint8Array | ArrayLike<number>;",
        "",
        "/** How the native side runs a command (the page calls each the same way). */",
        "export type CommandMode = 'sync' | 'async' | 'blocking';",
        "",
        "/** Every command of the native side, in the order in which the names are stored. */",
        "export type CommandName =",
    ]
    for index, command in enumerate(commands):
        out.append("  | %s%s" % (ts_quote(command["name"]), ";" if index == len(commands) - 1 else ""))
    out += [
        "",
        "/**",
        " * The operations of the page's DesktopApi, one per command: parameters are the argument keys,",
        " * the promise resolves to the command's reply.",
        " */",
        "export interface DesktopOperations {",
    ]
    for command in by_page:
        parameters = ts_parameters(command["arguments"])
        reply = ts_reply(command["reply"])
        line = "  %s(%s): Promise<%s>;" % (command["page"]["operation"], ", ".join(parameters), reply)
        if len(line) <= TS_WIDTH:
            out.append(line)
        else:
            out.append("  %s(" % command["page"]["operation"])
            out += ["    %s," % parameter for parameter in parameters]
            out.append("  ): Promise<%s>;" % reply)
    out += [
        "}",
        "",
        "export type OperationName = keyof DesktopOperations;",
        "",
        "/**",
        " * How one argument travels: `value` as it stands, `bytes` as bytes apart from the text,",
        " * `nullable` as null when the caller gives none.",
        " */",
        "export type ArgKind = 'value' | 'bytes' | 'nullable';",
        "export interface ArgumentEntry {",
        "  readonly key: string;",
        "  readonly kind: ArgKind;",
        "}",
        "export interface OperationEntry {",
        "  readonly operation: OperationName;",
        "  readonly command: CommandName;",
        "  readonly mode: CommandMode;",
        "  readonly args: readonly ArgumentEntry[];",
        "}",
        "",
        "/** The whole command surface of the native side, in the order of the page's record. */",
        "export const OPERATIONS: readonly OperationEntry[] = [",
    ]
    for command in by_page:
        fields = [
            "operation: " + ts_quote(command["page"]["operation"]),
            "command: " + ts_quote(command["name"]),
            "mode: " + ts_quote(command["mode"]),
        ]
        args = [
            "{ key: %s, kind: %s }" % (ts_quote(argument["key"]), ts_quote(ts_transport(argument)))
            for argument in command["arguments"]
        ]
        line = "  { %s, args: [%s] }," % (", ".join(fields), ", ".join(args))
        if len(line) <= TS_WIDTH:
            out.append(line)
            continue
        out.append("  {")
        out += ["    %s," % field for field in fields]
        args_line = "    args: [%s]," % ", ".join(args)
        if len(args_line) <= TS_WIDTH:
            out.append(args_line)
        else:
            out += ["    args: ["] + ["      %s," % arg for arg in args] + ["    ],"]
        out.append("  },")
    out += ["];", ""]
    return "\n".join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--registry", default=REGISTRY)
    parser.add_argument("--package", default=PACKAGE)
    parser.add_argument("--cpp-dir")
    parser.add_argument("--ts")
    parser.add_argument("--check-ts")
    options = parser.parse_args()
    if not (options.cpp_dir or options.ts or options.check_ts):
        parser.error("nothing to do: give --cpp-dir, --ts or --check-ts")
    try:
        commands = load_registry(options.registry)
        if options.cpp_dir:
            version = load_version(options.package)
            types = read_registry(options.registry)[1]
            folder = os.path.join(options.cpp_dir, "commands")
            write_if_changed(os.path.join(folder, "command_table.h"), cpp_command_table(commands))
            write_if_changed(os.path.join(folder, "argument_table.h"), cpp_argument_table_header(commands, types))
            write_if_changed(os.path.join(folder, "argument_table.cpp"), cpp_argument_table_source(commands, types))
            write_if_changed(os.path.join(folder, "app_version.h"), cpp_app_version(version))
            write_if_changed(os.path.join(folder, "command_body_declarations.h"), cpp_body_declarations(commands))
            write_if_changed(os.path.join(folder, "command_body_registry.h"), cpp_body_registry(commands))
        if options.ts:
            write_if_changed(options.ts, ts_command_table(commands))
        if options.check_ts:
            with open(options.check_ts, encoding="utf-8") as f:
                if f.read() != ts_command_table(commands):
                    sys.exit(
                        "%s differs from src/commands/commands.json: write it again with "
                        "python3 tools/gen_command_table.py --ts %s" % (options.check_ts, options.check_ts)
                    )
    except (RegistryError, OSError, ValueError) as error:
        sys.exit("%s: %s" % (os.path.basename(sys.argv[0]), error))


if __name__ == "__main__":
    main()
