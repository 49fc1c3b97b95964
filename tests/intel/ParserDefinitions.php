<?php
// Prints what PHP-Parser (Debian's php-parser) declares in PHP files, in the
// format of kestrin_index_dump: "path<TAB>kind<TAB>fqn<TAB>line". The lines are
// those of the declared names. A file PHP-Parser cannot parse is printed as
// "path<TAB>error<TAB>message<TAB>line".
//
//   php ParserDefinitions.php LIST   the files named in LIST, one a line

require '/usr/share/php/PhpParser/autoload.php';

use PhpParser\Node;
use PhpParser\NodeTraverser;
use PhpParser\NodeVisitor\NameResolver;
use PhpParser\NodeVisitorAbstract;
use PhpParser\ParserFactory;

final class Definitions extends NodeVisitorAbstract
{
    /** @var list<array{string, string, int}> */
    public array $found = [];
    /** @var list<?string> the class-likes around the node, null for an anonymous one */
    private array $classes = [];

    private function add(string $kind, string $fqn, int $line): void
    {
        $this->found[] = [$kind, $fqn, $line];
    }

    public function enterNode(Node $node)
    {
        if ($node instanceof Node\Stmt\ClassLike) {
            $name = $node->name === null ? null : $node->namespacedName->toString();
            if ($name !== null) {
                $kind = match (true) {
                    $node instanceof Node\Stmt\Interface_ => 'interface',
                    $node instanceof Node\Stmt\Trait_ => 'trait',
                    $node instanceof Node\Stmt\Enum_ => 'enum',
                    default => 'class',
                };
                $this->add($kind, $name, $node->name->getStartLine());
            }
            $this->classes[] = $name;
            return null;
        }
        $class = $this->classes === [] ? null : $this->classes[count($this->classes) - 1];
        if ($node instanceof Node\Stmt\ClassMethod && $class !== null) {
            $this->add('method', $class . '::' . $node->name->toString(), $node->name->getStartLine());
            if ($node->name->toLowerString() === '__construct') {
                foreach ($node->params as $param) {
                    if ($param->flags !== 0 && $param->var instanceof Node\Expr\Variable) {
                        $this->add('property', $class . '::$' . $param->var->name, $param->var->getStartLine());
                    }
                }
            }
        } elseif ($node instanceof Node\Stmt\Property && $class !== null) {
            foreach ($node->props as $prop) {
                $this->add('property', $class . '::$' . $prop->name->toString(), $prop->name->getStartLine());
            }
        } elseif ($node instanceof Node\Stmt\ClassConst && $class !== null) {
            foreach ($node->consts as $const) {
                $this->add('classconst', $class . '::' . $const->name->toString(), $const->name->getStartLine());
            }
        } elseif ($node instanceof Node\Stmt\EnumCase && $class !== null) {
            $this->add('case', $class . '::' . $node->name->toString(), $node->name->getStartLine());
        } elseif ($node instanceof Node\Stmt\Function_) {
            $this->add('function', $node->namespacedName->toString(), $node->name->getStartLine());
        } elseif ($node instanceof Node\Stmt\Const_) {
            foreach ($node->consts as $const) {
                $this->add('constant', $const->namespacedName->toString(), $const->name->getStartLine());
            }
        } elseif ($node instanceof Node\Expr\FuncCall && $node->name instanceof Node\Name
                  && strtolower($node->name->toString()) === 'define' && isset($node->args[0])
                  && $node->args[0] instanceof Node\Arg && $node->args[0]->value instanceof Node\Scalar\String_
                  && $node->args[0]->value->value !== '') {
            $name = ltrim($node->args[0]->value->value, '\\');
            if (preg_match('/^[A-Za-z_\x80-\xff][\w\x80-\xff]*(\\\\[A-Za-z_\x80-\xff][\w\x80-\xff]*)*$/', $name)) {
                $this->add('constant', $name, $node->args[0]->value->getStartLine());
            }
        }
        return null;
    }

    public function leaveNode(Node $node)
    {
        if ($node instanceof Node\Stmt\ClassLike) {
            array_pop($this->classes);
        }
        return null;
    }
}

$list = file($argv[1] ?? 'php://stdin', FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
$parser = (new ParserFactory())->create(ParserFactory::ONLY_PHP7);
foreach ($list as $path) {
    $code = @file_get_contents($path);
    if ($code === false) {
        echo "$path\terror\tcannot be read\t0\n";
        continue;
    }
    try {
        $stmts = $parser->parse($code);
    } catch (PhpParser\Error $e) {
        echo "$path\terror\t" . str_replace(["\t", "\n"], ' ', $e->getRawMessage()) . "\t" . $e->getStartLine() . "\n";
        continue;
    }
    $definitions = new Definitions();
    $traverser = new NodeTraverser();
    $traverser->addVisitor(new NameResolver());
    $traverser->addVisitor($definitions);
    $traverser->traverse($stmts ?? []);
    foreach ($definitions->found as [$kind, $fqn, $line]) {
        echo "$path\t$kind\t$fqn\t$line\n";
    }
}
