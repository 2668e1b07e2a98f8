"""The type stubs and the docstrings say what the module has: no more, no less."""

import ast
import enum
import os
import re

import pytest

# Container methods the stubs must declare; other dunders come with every object.
PROTOCOL = {"__getitem__", "__len__", "__iter__", "__contains__"}


@pytest.fixture(scope="module")
def stubs(hostkit_module):
    path = os.path.join(os.path.dirname(hostkit_module.__file__), "__init__.pyi")
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    classes, names = {}, set()
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            classes[node.name] = node
            names.add(node.name)
        elif isinstance(node, ast.FunctionDef):
            classes["<functions>"] = classes.get("<functions>", ast.ClassDef(
                name="<functions>", bases=[], keywords=[], body=[], decorator_list=[]))
            classes["<functions>"].body.append(node)
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return classes, {n for n in names if not n.startswith("_") or n == "__version__"}


def stub_members(classes, name):
    """The members a stub class declares, its stub-only bases included."""
    node = classes[name]
    members = {}
    for item in node.body:
        if isinstance(item, ast.FunctionDef):
            members.setdefault(item.name, item)
        elif isinstance(item, ast.AnnAssign):
            members[item.target.id] = item
    for base in node.bases:
        base_name = base.value.id if isinstance(base, ast.Subscript) else getattr(base, "id", "")
        if base_name in classes:
            for key, value in stub_members(classes, base_name).items():
                members.setdefault(key, value)
    return members


def runtime_classes(hostkit):
    return {name: getattr(hostkit, name) for name in hostkit.__all__
            if isinstance(getattr(hostkit, name), type)
            and not issubclass(getattr(hostkit, name), (enum.Enum, BaseException))}


def runtime_members(cls):
    return {name for name, value in vars(cls).items()
            if (not name.startswith("_") or name in PROTOCOL) and
            (isinstance(value, property) or callable(value))}


def test_every_public_name_has_a_stub(hostkit_module, stubs):
    _, names = stubs
    assert names == set(hostkit_module.__all__) | {"__version__"}


def test_every_class_member_has_a_stub(hostkit_module, stubs):
    classes, _ = stubs
    for name, cls in runtime_classes(hostkit_module).items():
        declared = {m for m in stub_members(classes, name) if not m.startswith("_") or m in PROTOCOL}
        assert declared == runtime_members(cls), name


def test_enum_members_match_the_stubs(hostkit_module, stubs):
    classes, _ = stubs
    for name in ("CargoType", "HullFunction", "TallyVerdict", "ConfigType"):
        stub = {item.targets[0].id: item.value.value for item in classes[name].body
                if isinstance(item, ast.Assign)}
        assert stub == {m.name: m.value for m in getattr(hostkit_module, name)}, name


def parameters(signature_line):
    """Parameter names of a pybind11 signature line `name(self: T, x: int = 0) -> R`."""
    inside = signature_line[signature_line.index("(") + 1:signature_line.rindex(") ->")]
    return [p.split(":")[0].strip() for p in re.split(r",\s*(?![^\[]*\])", inside) if p]


def test_method_parameters_match_the_stubs(hostkit_module, stubs):
    classes, _ = stubs
    for name, cls in runtime_classes(hostkit_module).items():
        members = stub_members(classes, name)
        for member in runtime_members(cls):
            value = vars(cls)[member]
            if isinstance(value, property) or member in PROTOCOL:
                continue
            stub = members[member]
            declared = [a.arg for a in stub.args.args]
            if any(isinstance(d, ast.Name) and d.id == "overload" for d in stub.decorator_list):
                continue
            assert parameters(value.__doc__.splitlines()[0]) == declared, f"{name}.{member}"



def test_function_parameters_match_the_stubs(hostkit_module, stubs):
    classes, _ = stubs
    for node in classes["<functions>"].body:
        doc = getattr(hostkit_module, node.name).__doc__
        assert parameters(doc.splitlines()[0]) == [a.arg for a in node.args.args], node.name
        assert doc.splitlines()[1:], f"{node.name} has no docstring"


def test_every_member_explains_itself(hostkit_module):
    for name, cls in runtime_classes(hostkit_module).items():
        assert cls.__doc__ and cls.__doc__.strip(), name
        for member in runtime_members(cls):
            value = vars(cls)[member]
            doc = value.__doc__ or ""
            # A method's docstring starts with its signature; the text follows.
            text = doc if isinstance(value, property) else "\n".join(doc.splitlines()[1:])
            assert text.strip(), f"{name}.{member} has no docstring"


def test_help_lists_the_members_of_a_ship(hostkit_module):
    import pydoc

    text = pydoc.render_doc(hostkit_module.Ship, renderer=pydoc.plaintext)
    for part in ("class Ship", "hostkit.Ship", "hull_functions", "The HullFunction members",
                 "waypoint_dx", "Signed distance to the waypoint"):
        assert part in text
