import { describe, expect, it } from 'vitest';
import { SpreadsheetCalculator } from './calculationEngine';
import { FormulaError, type ScalarValue } from './formulaValues';
import { sheetOf } from './testSheet';

// Cells every formula below can read.
const data = {
  A1: '4',
  A2: '6',
  A3: 'texto',
  A4: '',
  A5: '15',
  B1: 'TRUE',
  B2: ' 12 ',
  B3: '#1 prioridad',
  C1: 'Ana',
  C2: 'andrés',
  C3: 'Beto',
  C4: 'an',
  D1: '10',
  D2: '20',
  D3: '30',
  D4: '40',
  E1: '=1/0',
};

function valueOf(formula: string): ScalarValue | string {
  const calculator = new SpreadsheetCalculator(sheetOf({ ...data, Z1: formula }));
  const value = calculator.evaluate('Z1');
  return value instanceof FormulaError ? value.code : value;
}

describe('operators', () => {
  it.each([
    ['=1+2*3', 7],
    ['=(1+2)*3', 9],
    ['=2^3^2', 512],
    ['=-2^2', 4],
    ['=50%', 0.5],
    ['=200%%', 0.02],
    ['=10-2-3', 5],
    ['=12/3/2', 2],
    ['=.5+1e1', 10.5],
    ['= A1 + A2 ', 10],
    ['=$A$1*a2', 24],
    ['=B2+1', 13],
    ['=B1+1', 2],
    ['=A4+1', 1],
    ['="a""b"&1&TRUE', 'a"b1true'],
    ['=E1&"x"', '#DIV/0!x'],
    ['=A1:A2&"x"', '4x'],
    ['=1=1', true],
    ['=1="1"', false],
    ['=1<"a"', true],
    ['="b">"a"', true],
    ['=A4=0', true],
    ['=A4=""', true],
    ['=3>=3', true],
    ['=3<>3', false],
    ['=A1:A2', 4],
    ['=A4', 0],
    ['=true', true],
  ])('%s gives %j', (formula, expected) => {
    expect(valueOf(formula)).toEqual(expected);
  });
});

describe('functions in English and Spanish', () => {
  it.each([
    ['=SUM(A1:A3)', 10],
    ['=SUMA(A1:A3;5)', 15],
    ['=sum(A1,A2;A5)', 25],
    ['=SUM()', 0],
    ['=SUM(A1:B3)', 22],
    ['=AVERAGE(A1:A2)', 5],
    ['=PROMEDIO(A1;A2;"8")', 6],
    ['=AVG(D1:D4)', 25],
    ['=MIN(A1:A5)', 4],
    ['=MAX(A1:A5;-1)', 15],
    ['=MIN(A3)', 0],
    ['=COUNT(A1:A5)', 3],
    ['=CONTAR(A1:B3)', 3],
    ['=COUNTA(A1:A5)', 4],
    ['=CONTARA(A1:A5)', 4],
    ['=COUNTBLANK(A1:A5)', 1],
    ['=CONTAR.BLANCO(A1:A5)', 1],
    ['=IF(A1>3;"sí";"no")', 'sí'],
    ['=SI(A1>5;"sí";"no")', 'no'],
    ['=SI(1)', true],
    ['=SI(0;1)', false],
    ['=IF(A3;1;2)', 1],
    ['=IF("false";1;2)', 2],
    ['=IFERROR(1/0;"x")', 'x'],
    ['=SI.ERROR(E1;"sin dato")', 'sin dato'],
    ['=SI.ERROR(FOO(1);"x")', 'x'],
    ['=IFERROR(A1;"x")', 4],
    ['=IFERROR(1/0)', 0],
    ['=AND(1;TRUE;"x")', true],
    ['=Y(A1:A2;0)', false],
    ['=OR(0;FALSE)', false],
    ['=O(0;1)', true],
    ['=NOT(0)', true],
    ['=NO(A1)', false],
    ['=ROUND(2.5;0)', 3],
    ['=ROUND(-2.5;0)', -2],
    ['=ROUND(1.005;2)', 1.01],
    ['=REDONDEAR(1234.5678;-2)', 1235],
    ['=ROUND(2.345;1.9)', 2.3],
    ['=ROUNDUP(-1.21;1)', -1.3],
    ['=REDONDEAR.MAS(1.21)', 2],
    ['=ROUNDDOWN(-1.29;1)', -1.2],
    ['=REDONDEAR.MENOS(1.99)', 1],
    ['=ABS(-3)', 3],
    ['=INT(-1.5)', -2],
    ['=ENTERO(1.5)', 1],
    ['=MOD(-5;3)', 1],
    ['=RESIDUO(5;-3)', -1],
    ['=POWER(2;10)', 1024],
    ['=POTENCIA(9;0.5)', 3],
    ['=SQRT(16)', 4],
    ['=RAIZ(2.25)', 1.5],
    ['=SUMIF(D1:D4;">=20")', 90],
    ['=SUMAR.SI(A1:A3;"texto";D1:D3)', 30],
    ['=SUMIF(A1:A5;"<>4")', 21],
    ['=COUNTIF(D1:D4;">=20")', 3],
    ['=COUNTIF(A1:A5;">=10")', 1],
    ['=CONTAR.SI(C1:C4;"AN*")', 3],
    ['=COUNTIF(C1:C4;"an")', 1],
    ['=COUNTIF(C1:C4;"?n")', 1],
    ['=COUNTIF(C1:C4;"<b")', 3],
    ['=COUNTIF(D1:D4;20)', 1],
    ['=COUNTIF(A1:A5;"<>10")', 5],
    ['=COUNTIF(A1:A5;"")', 1],
    ['=CONCAT(C1;" ";A1;B1)', 'Ana 4TRUE'],
    ['=CONCATENAR(A1:A2)', '46'],
    ['=CONCATENATE("a";"b")', 'ab'],
    ['=LEN("año")', 3],
    ['=LARGO(A5)', 2],
    ['=LOWER("ÁRBOL")', 'árbol'],
    ['=MAYUSC(C2)', 'ANDRÉS'],
    ['=MINUSC(C1)', 'ana'],
    ['=UPPER("x")', 'X'],
    ['=TRIM("  a   b  ")', 'a b'],
    ['=ESPACIOS(" x ")', 'x'],
    ['=LEFT("hola")', 'h'],
    ['=IZQUIERDA("hola";2.9)', 'ho'],
    ['=RIGHT("hola";3)', 'ola'],
    ['=DERECHA("hola";0)', ''],
    ['=MID("spreadsheet";7;5)', 'sheet'],
    ['=EXTRAE("hola";2)', ''],
  ])('%s gives %j', (formula, expected) => {
    expect(valueOf(formula)).toEqual(expected);
  });
});

describe('errors', () => {
  it.each([
    ['=1/0', '#DIV/0!'],
    ['=MOD(5;0)', '#DIV/0!'],
    ['=AVERAGE(A3)', '#DIV/0!'],
    ['=E1+1', '#DIV/0!'],
    ['=SUM(A1;E1)', '#DIV/0!'],
    ['=CONCAT(E1)', '#DIV/0!'],
    ['=FOO(1)', '#NAME?'],
    ['=ABC', '#NAME?'],
    ['=A1:foo', '#REF!'],
    ['=A1:5', '#REF!'],
    ['=SUM(A1:A999)', '#REF!'],
    ['=AG1', '#REF!'],
    ['=A201', '#REF!'],
    ['=A3+1', '#VALUE!'],
    ['=-A3', '#VALUE!'],
    ['=A1:A2+1', '#VALUE!'],
    ['=SQRT(-1)', '#VALUE!'],
    ['=', '#ERROR!'],
    ['=1+', '#ERROR!'],
    ['=(1', '#ERROR!'],
    ['=1 2', '#ERROR!'],
    ['=SUM(1;)', '#ERROR!'],
    ['="abc', '#ERROR!'],
    ['=1#', '#ERROR!'],
    ['=Hoja1!A1', '#ERROR!'],
    ['=10^400', '#ERROR!'],
    ['=POWER(-8;0.5)', '#ERROR!'],
  ])('%s gives %s', (formula, expected) => {
    expect(valueOf(formula)).toBe(expected);
  });

  it('treats only the six error texts as typed errors', () => {
    expect(valueOf('=SUM(B3;1)')).toBe(1);
    expect(valueOf('=B3')).toBe('#1 prioridad');
    const calculator = new SpreadsheetCalculator(sheetOf({ A1: '#N/A', A2: '#REF!', B1: '=A2+1', B2: '=LEN(A1)' }));
    expect((calculator.evaluate('B1') as FormulaError).code).toBe('#REF!');
    expect(calculator.evaluate('B2')).toBe(4);
  });
});
