#!/usr/bin/env python3
"""Writes the command table of both sides from src/commands/commands.json, the one list of commands.

    python3 tools/gen_command_table.py --cpp-dir DIR      # DIR/commands/command_table.h, DIR/commands/app_version.h
    python3 tools/gen_command_table.py --ts FILE          # the page's table, ui/src/api/commandTable.ts
    python3 tools/gen_command_table.py --check-ts FILE    # fails when FILE is not what --ts would write

The build runs --cpp-dir into its own tree. The page's table is committed, so that the page builds and
its tests run without this script; a test runs --check-ts, so a change to the list that was not
carried over to the page fails.

The program's version has one home, the "version" of ui/package.json, which npm needs; the C++
side takes it from there (app_version.h).

Each command of the list has:
  name       the command's name, snake_case, as the page calls it
  mode       sync (runs on the main thread inside the dispatcher), async (a task that does its own
             file work) or blocking (a task that hands its long work to a blocking worker)
  page       {operation, position}: the DesktopApi operation that calls it, and that operation's
             place in the page's record (the list itself is in the order the names are stored)
  arguments  in reading order, each {key, kind, type?, optional?, page_default?}:
             key           camelCase, as sent
             kind          text, decimal_text, bytes, enum, record, record_list, text_list or text_map
             type          the record or enumeration type, for enum, record and record_list
             optional      true when a missing key or a null value counts as absent
             page_default  present (as null) when the page sends null for an argument the caller
                           leaves out; any other argument left out is not sent at all
  reply      {kind, type?, or_null?}: text, record or record_list; or_null when a cancelled dialog
             (or nothing to open) answers null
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
    check_keys(where, argument, ("key", "kind"), ("type", "optional", "page_default"))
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


def check_reply(where, reply):
    check_keys(where, reply, ("kind",), ("type", "or_null"))
    if reply["kind"] not in REPLY_KINDS:
        raise RegistryError("%s: unknown kind %r" % (where, reply["kind"]))
    if (reply["kind"] != "text") != ("type" in reply):
        raise RegistryError("%s: a record reply names its type, a text reply none" % where)
    if reply.get("or_null", True) is not True:
        raise RegistryError("%s: or_null is true or left out" % where)


def load_registry(path):
    with open(path, encoding="utf-8") as f:
        registry = json.load(f)
    check_keys("the registry", registry, ("commands",), ())
    commands = registry["commands"]
    names, operations, positions = set(), set(), set()
    for command in commands:
        where = "command %s" % command.get("name", "?") if isinstance(command, dict) else "a command"
        check_keys(where, command, ("name", "mode", "page", "arguments", "reply"), ())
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
    if positions != set(range(1, len(commands) + 1)):
        raise RegistryError("the page positions are not 1 to %d, each once" % len(commands))
    return commands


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


def cpp_command_table(commands):
    out = [
        "// " + GENERATED,
        "#pragma once",
        "#include <array>",
        "#include <cstdint>",
        "#include <string_view>",
        "",
        "namespace quarrow::commands {",
        "",
        "// How the dispatcher runs a command: sync on the calling (main) thread, inside the dispatcher;",
        "// async as a task on the task runtime, which does its own file work; blocking as a task too,",
        "// which hands its long work to the runtime's blocking pool and waits for it there.",
        "enum class CommandMode : std::uint8_t { sync, async, blocking };",
        "",
        "struct CommandInfo {",
        "    std::string_view name;",
        "    CommandMode mode;",
        "};",
        "",
        "// The whole command surface the page may call, in the order in which the names are stored.",
        "// Every name here gets a permission; the dispatcher knows only the names whose body is built.",
        "inline constexpr std::array<CommandInfo, %d> COMMAND_TABLE{{" % len(commands),
    ]
    for command in commands:
        out.append('    {"%s", CommandMode::%s},' % (command["name"], command["mode"]))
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
        "// The keys of each command's arguments, in the order in which its body reads them.",
        "namespace args {",
    ]
    for command in commands:
        name = command["name"]
        if not command["arguments"]:
            out.append("namespace %s {}  // no arguments" % name)
            continue
        out.append("namespace %s {" % name)
        for argument in command["arguments"]:
            out.append(
                'inline constexpr std::string_view %s = "%s";  // %s'
                % (snake_case(argument["key"]), argument["key"], argument_note(argument))
            )
        out.append("}  // namespace %s" % name)
    out += ["}  // namespace args", "", "}  // namespace quarrow::commands", ""]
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


TS_TYPES = {
    "text": "string",
    "decimal_text": "string",
    "enum": "string",
    "bytes": "Bytes",
    "record": "Doc",
    "record_list": "Doc",
    "text_list": "string[]",
    "text_map": "Record<string, string>",
}
TS_WIDTH = 110


def ts_parameters(arguments):
    """The operation's positional parameters: an optional one takes null too (Doc already does),
    and may be left out where no required one follows it."""
    parameters = []
    for index, argument in enumerate(arguments):
        ts_type = TS_TYPES[argument["kind"]]
        if not argument.get("optional"):
            parameters.append("%s: %s" % (argument["key"], ts_type))
            continue
        if ts_type != "Doc":
            ts_type += " | null"
        trailing = all(later.get("optional") for later in arguments[index + 1 :])
        if trailing:
            parameters.append("%s?: %s" % (argument["key"], ts_type))
        else:
            parameters.append("%s: %s | undefined" % (argument["key"], ts_type))
    return parameters


def ts_transport(argument):
    if argument["kind"] == "bytes":
        return "bytes"
    return "nullable" if "page_default" in argument else "value"


def ts_quote(text):
    return "'%s'" % text


def ts_command_table(commands):
    by_page = sorted(commands, key=lambda command: command["page"]["position"])
    out = [
        "// " + GENERATED,
        "// Write it again with `python3 tools/gen_command_table.py --ts ui/src/api/commandTable.ts`.",
        "",
        "/** A document of the native side (a project, an engagement, a record), sent as it stands. */",
        "export type Doc = unknown;",
        "/** Bytes held by the page; they travel as an array of numbers 0 to 255. */",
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
        "/** The operations of the page's DesktopApi, one per command; parameters are the argument keys. */",
        "export interface DesktopOperations {",
    ]
    for command in by_page:
        parameters = ts_parameters(command["arguments"])
        line = "  %s(%s): Promise<unknown>;" % (command["page"]["operation"], ", ".join(parameters))
        if len(line) <= TS_WIDTH:
            out.append(line)
        else:
            out.append("  %s(" % command["page"]["operation"])
            out += ["    %s," % parameter for parameter in parameters]
            out.append("  ): Promise<unknown>;")
    out += [
        "}",
        "",
        "export type OperationName = keyof DesktopOperations;",
        "",
        "/**",
        " * How one argument travels: `value` as it stands, `bytes` as an array of numbers,",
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
            folder = os.path.join(options.cpp_dir, "commands")
            write_if_changed(os.path.join(folder, "command_table.h"), cpp_command_table(commands))
            write_if_changed(os.path.join(folder, "app_version.h"), cpp_app_version(version))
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
