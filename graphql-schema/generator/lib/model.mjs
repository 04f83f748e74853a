// Turns the validated documents into the model the C++ writer prints: one
// tree of selection-set types per operation and fragment, the input objects
// and enums the operations reach, and the schema's named output types.
import {
  GraphQLEnumType,
  GraphQLInputObjectType,
  GraphQLInterfaceType,
  GraphQLList,
  GraphQLNonNull,
  GraphQLObjectType,
  GraphQLScalarType,
  GraphQLUnionType,
  Kind,
  getNamedType,
  isCompositeType,
  typeFromAST,
} from 'graphql';
import { GenerationError } from './documents.mjs';

// Names the generated code keeps apart from the schema's own: the interface
// Error is `Error_Interface` in the schema statics, and a selection set that
// would be called Error is `Error_SelectionSet`.
export function staticName(type) {
  if (type instanceof GraphQLInterfaceType && type.name === 'Error') return 'Error_Interface';
  return type.name;
}

const CPP_KEYWORDS = new Set([
  'and', 'auto', 'bool', 'break', 'case', 'catch', 'char', 'class', 'const', 'default', 'delete',
  'do', 'double', 'else', 'enum', 'explicit', 'export', 'extern', 'false', 'float', 'for', 'friend',
  'goto', 'if', 'inline', 'int', 'long', 'namespace', 'new', 'not', 'operator', 'or', 'private',
  'protected', 'public', 'register', 'return', 'short', 'signed', 'sizeof', 'static', 'struct',
  'switch', 'template', 'this', 'throw', 'true', 'try', 'typedef', 'typeid', 'typename', 'union',
  'unsigned', 'using', 'virtual', 'void', 'volatile', 'while',
]);
export const memberName = (name) => (CPP_KEYWORDS.has(name) ? `${name}_` : name);
const upperFirst = (s) => s[0].toUpperCase() + s.slice(1);
export const lowerFirst = (s) => s[0].toLowerCase() + s.slice(1);

function singular(word) {
  if (/ies$/.test(word)) return word.replace(/ies$/, 'y');
  if (/sses$/.test(word)) return word.replace(/es$/, '');
  if (/s$/.test(word) && !/ss$/.test(word)) return word.slice(0, -1);
  return word;
}

function selectionSetName(responseKey, isList) {
  const name = upperFirst(isList ? singular(responseKey) : responseKey);
  return name === 'Error' ? 'Error_SelectionSet' : name;
}

// A type's wrappers from the outside in, and its named type.
function unwrap(type) {
  const wrappers = [];
  let inner = type;
  for (;;) {
    if (inner instanceof GraphQLNonNull) wrappers.push('nonNull');
    else if (inner instanceof GraphQLList) wrappers.push('list');
    else break;
    inner = inner.ofType;
  }
  return { wrappers, named: inner };
}

const BUILT_IN_SCALARS = { String: 'string', ID: 'id', Boolean: 'boolean', Int: 'int32', Float: 'float64' };

function scalarKind(named) {
  if (named instanceof GraphQLEnumType) return 'enumeration';
  if (named instanceof GraphQLScalarType) return BUILT_IN_SCALARS[named.name] ?? 'custom';
  return null;
}

// The shapes the runtime's readers support: a value, optional or not, or a
// list of non-null values, optional or not.
function readerShape(wrappers, where) {
  const w = wrappers.join(' ');
  const shapes = {
    nonNull: { optional: false, list: false },
    '': { optional: true, list: false },
    'nonNull list nonNull': { optional: false, list: true },
    'list nonNull': { optional: true, list: true },
  };
  const shape = shapes[w];
  if (!shape) throw new GenerationError([`${where}: the runtime reads no field of this type shape (${w || 'nullable'})`]);
  return shape;
}

export function buildModel(schema, schemaAst, documents) {
  const errors = [];
  const fail = (message) => errors.push(message);

  // The schema's named output types, in the order of their definitions.
  const definitionOrder = schemaAst.definitions.filter((d) => d.name).map((d) => d.name.value);
  const objects = definitionOrder.map((n) => schema.getType(n)).filter((t) => t instanceof GraphQLObjectType);
  const interfaces = definitionOrder.map((n) => schema.getType(n)).filter((t) => t instanceof GraphQLInterfaceType);
  const unions = definitionOrder.map((n) => schema.getType(n)).filter((t) => t instanceof GraphQLUnionType);
  const implementing = new Map(interfaces.map((i) => [i.name, objects.filter((o) => o.getInterfaces().includes(i)).map((o) => o.name)]));

  const fragmentModels = new Map();
  const enums = new Map();
  const inputs = new Map();

  const noteEnum = (named) => {
    if (named instanceof GraphQLEnumType) enums.set(named.name, named);
  };

  function build(node, parentType, names, kind, context) {
    const model = {
      names, // the C++ path: ['MeQuery', 'Data', 'Me']
      kind, // 'root' | 'entity' | 'fragment' | 'view'
      parentType,
      selections: [],
      children: [],
      views: [],
      spreads: [],
      fields: [], // the readers of the type's own selections
      enclosing: context.enclosing ?? null,
      document: context.document,
    };
    const where = `${context.document.file}: ${names.join('.')}`;
    for (const selection of node.selections) {
      if (selection.directives?.length) fail(`${where}: directives are not supported`);
      if (selection.kind === Kind.FIELD) {
        if (selection.alias) fail(`${where}: aliases are not supported`);
        const key = selection.name.value;
        if (key === '__typename') {
          model.selections.push({ kind: 'field', key, wrappers: ['nonNull'], scalar: 'string', arguments: [] });
          continue;
        }
        const fieldDef = parentType.getFields()[key];
        const { wrappers, named } = unwrap(fieldDef.type);
        const args = (selection.arguments ?? []).map((argument) => {
          if (argument.value.kind !== Kind.VARIABLE) fail(`${where}: the argument "${argument.name.value}" must be a variable`);
          return { name: argument.name.value, variable: argument.value.name?.value };
        });
        let shape;
        try {
          shape = readerShape(wrappers, `${where}.${key}`);
        } catch (error) {
          errors.push(...error.messages);
          continue;
        }
        const field = { key, wrappers, arguments: args, ...shape };
        if (isCompositeType(named)) {
          const child = build(selection.selectionSet, named, [...names, selectionSetName(key, shape.list)], 'entity', { document: context.document });
          if (child.names.at(-1) === names.at(-1)) fail(`${where}: the selection set of "${key}" would share its parent's name`);
          model.children.push(child);
          field.child = child;
        } else {
          field.scalar = scalarKind(named);
          field.enumName = named instanceof GraphQLEnumType ? named.name : undefined;
          noteEnum(named);
        }
        model.selections.push({ kind: 'field', ...field });
        model.fields.push(field);
      } else if (selection.kind === Kind.FRAGMENT_SPREAD) {
        const name = selection.name.value;
        const fragment = documents.fragments.get(name);
        if (fragment.definition.typeCondition.name.value !== parentType.name) {
          fail(`${where}: the fragment ${name} is on another type than its place; spread it inside an inline fragment`);
        }
        model.selections.push({ kind: 'spread', fragment: name });
        model.spreads.push(name);
      } else if (selection.kind === Kind.INLINE_FRAGMENT) {
        if (kind === 'view') fail(`${where}: inline fragments inside inline fragments are not supported`);
        const condition = selection.typeCondition ? schema.getType(selection.typeCondition.name.value) : parentType;
        const view = build(selection.selectionSet, condition, [...names, `As${staticName(condition)}`], 'view', {
          document: context.document,
          enclosing: model,
        });
        if (view.spreads.length) fail(`${where}: fragment spreads inside inline fragments are not supported`);
        model.selections.push({ kind: 'inline', view });
        model.views.push(view);
      }
    }
    return model;
  }

  // Fragments first, so that operations can refer to their models.
  for (const fragment of documents.fragments.values()) {
    const type = schema.getType(fragment.definition.typeCondition.name.value);
    fragmentModels.set(fragment.name, {
      ...fragment,
      model: build(fragment.definition.selectionSet, type, [fragment.name], 'fragment', { document: fragment }),
    });
  }

  const operations = documents.operations.map((operation) => {
    const definition = operation.definition;
    const kind = definition.operation;
    const className = `${operation.name}${upperFirst(kind)}`;
    const root = kind === 'query' ? schema.getQueryType() : schema.getMutationType();
    const variables = (definition.variableDefinitions ?? []).map((v) => {
      const type = typeFromAST(schema, v.type);
      const { wrappers, named } = unwrap(type);
      noteInputs(named);
      return { name: v.variable.name.value, type, wrappers, named };
    });
    return {
      ...operation,
      kind,
      className,
      variables,
      model: build(definition.selectionSet, root, [className, 'Data'], 'root', { document: operation }),
    };
  });

  function noteInputs(named) {
    noteEnum(named);
    if (!(named instanceof GraphQLInputObjectType) || inputs.has(named.name)) return;
    inputs.set(named.name, named);
    for (const field of Object.values(named.getFields())) noteInputs(getNamedType(field.type));
  }

  // Fragment types a value of the type also satisfies: each spread, and the
  // spreads of those, each once.
  function spreadClosure(model, into = []) {
    for (const name of model.spreads) {
      if (into.includes(name)) continue;
      into.push(name);
      spreadClosure(fragmentModels.get(name).model, into);
    }
    return into;
  }

  function implies(condition, other) {
    if (condition === other) return true;
    if (!(condition instanceof GraphQLObjectType)) return false;
    if (other instanceof GraphQLInterfaceType) return condition.getInterfaces().includes(other);
    if (other instanceof GraphQLUnionType) return other.getTypes().includes(condition);
    return false;
  }

  // Fills in the fulfilled lists and the readers that come from fragments.
  function complete(model) {
    if (model.kind === 'view') {
      const enclosing = model.enclosing;
      model.fulfilled = [
        { model: enclosing },
        { model },
        ...enclosing.views.filter((v) => v !== model && implies(model.parentType, v.parentType)).map((v) => ({ model: v })),
      ];
      model.readers = model.fields.map((field) => ({ ...field, owner: model }));
    } else {
      const spreads = spreadClosure(model);
      model.fulfilled = [{ model }, ...spreads.map((name) => ({ model: fragmentModels.get(name).model }))];
      model.fragmentTypes = spreads;
      model.readers = model.fields.map((field) => ({ ...field, owner: model }));
      for (const name of spreads) {
        for (const field of fragmentModels.get(name).model.fields) {
          const existing = model.readers.find((r) => r.key === field.key);
          if (!existing) {
            model.readers.push({ ...field, owner: fragmentModels.get(name).model });
          } else if (existing.child || field.child) {
            fail(`${model.document.file}: ${model.names.join('.')}: the object field "${field.key}" is selected twice; the runtime does not merge selection sets`);
          }
        }
      }
    }
    model.children.forEach(complete);
    model.views.forEach(complete);
  }
  fragmentModels.forEach((f) => complete(f.model));
  operations.forEach((o) => complete(o.model));

  if (errors.length) throw new GenerationError(errors);
  return {
    objects,
    interfaces,
    unions,
    implementing,
    fragments: fragmentModels,
    operations,
    enums: [...enums.values()],
    inputs: [...inputs.values()],
  };
}
