<?php
function make_closure() {
    return function ($v) {
        return $v * 2;
    };
}
function gen() {
    yield 1;
    yield 2;
}
function make_fiber() {
    return new Fiber(function () {
        Fiber::suspend(5);
    });
}
